/*
 * Builds small datasets in memory, turns widgets into pictures and records errors that reach the
 * application's handler. A packet's cells form one flat list, so each row must append its values
 * in the order of the field descriptors, or every later cell lands in the wrong column.
 */
#include "ControlsFixture.h"

#include "platform/app/Application.h"
#include "platform/errors/errors.h"
#include "platform/format/DateTime.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace controls_test {

using platform::FieldDescriptor;
using platform::FieldType;
using platform::Variant;

// The names repeat after twelve, so employee 13 is "Ana" again. The employee's number is also the
// January day of the start date, so count must not exceed 31. A count of 0 gives the fields with
// no rows.
std::unique_ptr<platform::ClientDataSet> employees(int count)
{
    static const QStringList names = {"Ana", "Bruno", "Carmen", "Daniel", "Elena", "Fabián", "Gloria", "Héctor",
                                      "Inés", "Julián", "Karina", "Luis"};
    platform::DataPacket packet;
    packet.fields = {FieldDescriptor{QStringLiteral("COD_EMPL"), FieldType::Integer, 0, true, false, true},
                     FieldDescriptor{QStringLiteral("NOM_EMPL"), FieldType::String, 20},
                     FieldDescriptor{QStringLiteral("FEC_INGR"), FieldType::Date}};
    for (int employee = 1; employee <= count; ++employee) {
        packet.cells.emplace_back(qint32{employee});
        packet.cells.emplace_back(names.at((employee - 1) % names.size()));
        packet.cells.push_back(Variant::fromDate(platform::encodeDate(2020, 1, employee)));
    }
    auto dataSet = std::make_unique<platform::ClientDataSet>();
    dataSet->setObjectName(QStringLiteral("QryEmple"));
    dataSet->setData(packet);
    dataSet->fieldByName(QStringLiteral("NOM_EMPL")).setDisplayLabel(QStringLiteral("Nombre"));
    return dataSet;
}

std::unique_ptr<platform::ClientDataSet> notes(const QStringList& priorities)
{
    platform::DataPacket packet;
    packet.fields = {FieldDescriptor{QStringLiteral("PRI_ALER"), FieldType::String, 1},
                     FieldDescriptor{QStringLiteral("FEC_ALER"), FieldType::DateTime}};
    for (const QString& priority : priorities) {
        // An empty priority becomes NULL rather than an empty text, which lets tests tell the two
        // apart.
        packet.cells.push_back(priority.isEmpty() ? Variant::null() : Variant(priority));
        packet.cells.push_back(Variant::fromDate(platform::encodeDate(2024, 3, 15)));
    }
    auto dataSet = std::make_unique<platform::ClientDataSet>();
    dataSet->setObjectName(QStringLiteral("QryNotas"));
    dataSet->setData(packet);
    return dataSet;
}

QImage grabbed(QWidget& widget)
{
    QApplication::processEvents();
    // A fixed opaque format makes pixel comparisons independent of the format the grab returns.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void keepPicture(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("VARSEL_PICTURES_DIR");
    if (!folder.isEmpty())
        picture.save(QDir(folder).filePath(QStringLiteral("controls-%1.png").arg(name)));
}

CaughtErrors::CaughtErrors()
{
    // The handler captures this object, which is why the class cannot be copied and must clear the
    // handler before it goes.
    platform::Application::instance().setOnException([this](const std::exception_ptr& error) {
        try {
            // Rethrowing is the way to get at the type behind an exception_ptr, and so at its
            // message.
            std::rethrow_exception(error);
        } catch (const platform::Exception& caught) {
            messages_ << caught.message();
        } catch (const std::exception& caught) {
            messages_ << QString::fromUtf8(caught.what());
        }
    });
}

CaughtErrors::~CaughtErrors()
{
    // The handler is cleared, not set back to an earlier one, so two of these objects must not
    // overlap.
    platform::Application::instance().setOnException(nullptr);
}

} // namespace controls_test

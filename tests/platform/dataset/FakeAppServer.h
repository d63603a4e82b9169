/*
 * Lets client dataset tests run without a real server: a test sets the replies beforehand, and
 * each fetch, execute or apply is kept in vectors to read back afterwards. ServedDataSet connects
 * a ClientDataSet to the fake through a shared pointer, so a test drives the dataset with the
 * arrow operator and inspects the same server object directly. Fetches, executes and applies share
 * the providers vector, while requests and deltas grow apart, so equal indexes in them need not
 * belong to one call.
 */
#pragma once
// An application server that serves one fixed packet and records what the client
// dataset sends, with scripted answers to apply-updates.

#include "platform/com/AppServer.h"
#include "platform/dataset/ClientDataSet.h"

#include <functional>
#include <memory>
#include <vector>

namespace dataset_test {

using namespace platform;

class FakeAppServer : public AppServer {
public:
    DataPacket packet;
    std::vector<QString> providers;
    std::vector<ProviderRequest> requests;
    std::vector<Delta> deltas;
    std::vector<int> maxErrors;
    // Answers each applyUpdates call in turn; past the end every row is accepted.
    std::vector<std::function<ApplyResult(const Delta&)>> applyAnswers;
    int executeResult = 0;

    Variant invoke(const QString&, std::vector<Variant>&) override { return Variant(); }
    DataPacket getRecords(const QString& provider, const ProviderRequest& request) override
    {
        providers.push_back(provider);
        requests.push_back(request);
        return packet;
    }
    int execute(const QString& provider, const ProviderRequest& request) override
    {
        providers.push_back(provider);
        requests.push_back(request);
        return executeResult;
    }
    ApplyResult applyUpdates(const QString& provider, const Delta& delta, int limit) override
    {
        providers.push_back(provider);
        deltas.push_back(delta);
        maxErrors.push_back(limit);
        // This call's delta is already stored, so size less one is its zero-based number: the
        // second call finds two deltas and takes answer 1.
        const std::size_t call = deltas.size() - 1;
        return call < applyAnswers.size() ? applyAnswers[call](delta) : ApplyResult{};
    }
};

// Employees: COD_EMPL (Integer, key), NOM_EMPL (String 20), SALARIO (Float),
// FEC_INGR (Date), COD_ESCA (String 5).
inline DataPacket employeesPacket()
{
    DataPacket packet;
    packet.fields = {{QStringLiteral("COD_EMPL"), FieldType::Integer, 0, true, false, true},
                     {QStringLiteral("NOM_EMPL"), FieldType::String, 20, false, false, false},
                     {QStringLiteral("SALARIO"), FieldType::Float, 0, false, false, false},
                     {QStringLiteral("FEC_INGR"), FieldType::Date, 0, false, false, false},
                     {QStringLiteral("COD_ESCA"), FieldType::String, 5, false, false, false}};
    // Cells are appended row by row in the order of the fields, five to a row. A value left out
    // would shift the columns of the rows after it.
    const auto row = [&packet](qint32 code, const char16_t* name, double salary, double date, const Variant& state) {
        packet.cells.insert(packet.cells.end(),
                            {Variant(code), Variant(name), Variant(salary), Variant::fromDate(date), state});
    };
    row(1, u"Ana", 1500.5, 45000, Variant(u"A"));
    row(2, u"Bruno", 2300, 45100, Variant(u"B"));
    row(3, u"Carmen", 1800.25, 45200, Variant::null());
    row(4, u"Daniel", 900, 45300, Variant(u"X"));
    return packet;
}

struct ServedDataSet {
    std::shared_ptr<FakeAppServer> server = std::make_shared<FakeAppServer>();
    std::unique_ptr<ClientDataSet> dataSet = std::make_unique<ClientDataSet>();

    // The dataset is left closed, so a test can still change the packet or script answers before
    // the first fetch.
    explicit ServedDataSet(DataPacket packet = employeesPacket())
    {
        server->packet = std::move(packet);
        dataSet->setObjectName(QStringLiteral("QryEmple"));
        dataSet->setRemoteServer(server);
        dataSet->setProviderName(QStringLiteral("DtsPEmple"));
    }
    ClientDataSet& operator*() { return *dataSet; }
    ClientDataSet* operator->() { return dataSet.get(); }
};

} // namespace dataset_test

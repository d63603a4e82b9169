/*
 * Keeps a one-dimensional array of Variant values, with a lower bound chosen by the caller, in a
 * block shared between copies. Const calls read the block in place, while changing calls go
 * through the non-const pointer, which first makes a private copy if another array still shares
 * it. create, append and resize pass their bounds through checkedCount before touching the
 * elements, and element access turns an index into a position through checkedOffset.
 */
#include "platform/com/VariantArray.h"

#include "platform/com/Variant.h"
#include "platform/errors/errors.h"

#include <QSharedData>

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace platform {

class VariantArray::Data : public QSharedData {
public:
    int lowBound = 0;
    std::vector<Variant> items;
};

namespace {

// count() and highBound() are ints, as the automation bounds are; an empty array's
// highBound() is lowBound() - 1, so the lowest int cannot be a lower bound.
std::size_t checkedCount(int lowBound, qint64 highBound)
{
    // Computed in 64 bits so extreme bounds cannot overflow. Bounds 5 to 4 give 0, an empty array,
    // while 5 to 3 give -1 and raise.
    const qint64 count = highBound - lowBound + 1;
    if (lowBound == std::numeric_limits<int>::min() || count < 0
        || count > std::numeric_limits<int>::max() || highBound > std::numeric_limits<int>::max()) {
        throw EVariantError(QStringLiteral("Límites de arreglo no válidos (%1 a %2)")
                                .arg(lowBound)
                                .arg(highBound));
    }
    return static_cast<std::size_t>(count);
}

std::size_t checkedOffset(int lowBound, std::size_t count, int index)
{
    // With lower bound 1, index 3 is position 2; the 64-bit subtraction keeps distant bounds from
    // wrapping around.
    const qint64 offset = qint64{index} - lowBound;
    if (offset < 0 || offset >= static_cast<qint64>(count))
        throw EVariantError(QStringLiteral("Índice de arreglo fuera de límites"));
    return static_cast<std::size_t>(offset);
}

} // namespace

VariantArray::VariantArray() : data_(new Data) {}
// Defaulted here and not in the header because copying and destroying the shared pointer needs the
// complete Data type.
VariantArray::VariantArray(const VariantArray& other) = default;
VariantArray& VariantArray::operator=(const VariantArray& other) = default;
VariantArray::~VariantArray() = default;

VariantArray VariantArray::create(int lowBound, int highBound)
{
    const std::size_t count = checkedCount(lowBound, highBound);
    VariantArray array;
    array.data_->lowBound = lowBound;
    array.data_->items.resize(count);
    return array;
}

// The lower bound stays at 0, so the first item has index 0.
VariantArray VariantArray::of(std::initializer_list<Variant> items)
{
    VariantArray array;
    array.data_->items.assign(items.begin(), items.end());
    return array;
}

int VariantArray::lowBound() const
{
    return data_->lowBound;
}

int VariantArray::highBound() const
{
    // In 64 bits: lowBound() + count() alone may pass the largest int.
    return static_cast<int>(qint64{data_->lowBound} + count() - 1);
}

int VariantArray::count() const
{
    return static_cast<int>(data_->items.size());
}

const Variant& VariantArray::at(int index) const
{
    return data_->items[checkedOffset(data_->lowBound, data_->items.size(), index)];
}

const Variant& VariantArray::operator[](int index) const
{
    return at(index);
}

Variant& VariantArray::operator[](int index)
{
    // Checked before data_-> detaches, so a bad index leaves a shared array shared.
    const std::size_t offset = checkedOffset(lowBound(), std::as_const(data_)->items.size(), index);
    return data_->items[offset];
}

void VariantArray::append(const Variant& item)
{
    // Called only for its check: it raises before the array grows past what count() and
    // highBound() can express.
    checkedCount(lowBound(), qint64{highBound()} + 1);
    data_->items.push_back(item);
}

// The lower bound stays put, and lowBound() - 1 empties the array; anything lower raises with the
// elements untouched.
void VariantArray::resize(int newHighBound)
{
    const std::size_t count = checkedCount(lowBound(), newHighBound);
    data_->items.resize(count);
}

// Bounds count too, so equal elements under different lower bounds are different arrays.
bool operator==(const VariantArray& left, const VariantArray& right)
{
    return left.data_->lowBound == right.data_->lowBound && left.data_->items == right.data_->items;
}

} // namespace platform

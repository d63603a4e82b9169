#pragma once
// A one-dimensional automation array. The application server sends result sets and
// parameter lists this way; its bounds are inclusive and need not start at 0.

#include <QSharedDataPointer>

#include <initializer_list>

namespace platform {

class Variant;

class VariantArray {
public:
    // An empty array with lower bound 0 (highBound() == -1).
    VariantArray();
    // Copies share the elements until one of them is changed, so a copy never
    // allocates; that is also why there are no separate moves.
    VariantArray(const VariantArray& other);
    VariantArray& operator=(const VariantArray& other);
    ~VariantArray();

    // Every element Empty. highBound may be lowBound - 1 for an empty array.
    static VariantArray create(int lowBound, int highBound);
    static VariantArray of(std::initializer_list<Variant> items);

    int lowBound() const;
    int highBound() const;
    int count() const;

    // An index outside [lowBound(), highBound()] raises EVariantError.
    const Variant& at(int index) const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);

    void append(const Variant& item);
    // Keeps the elements that still fit; new ones are Empty.
    void resize(int newHighBound);

    friend bool operator==(const VariantArray& left, const VariantArray& right);

private:
    class Data;
    QSharedDataPointer<Data> data_;
};

} // namespace platform

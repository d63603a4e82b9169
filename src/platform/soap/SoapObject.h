#pragma once
// Data types of a service as C++ classes. Every member is optional: it goes on the wire
// only once assigned, and text, byte-array and object members may be assigned nil. A
// type lists its members once, in wire order, through members(); writing, reading and
// the registry all walk that one list.

#include "platform/soap/SoapElement.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace platform::soap {

class MemberState {
public:
    bool assigned() const { return assigned_; }
    bool nil() const { return nil_; }
    void setNil()
    {
        assigned_ = true;
        nil_ = true;
        cleared();
    }

protected:
    void markAssigned()
    {
        assigned_ = true;
        nil_ = false;
    }
    virtual void cleared() = 0;
    ~MemberState() = default;

private:
    bool assigned_ = false;
    bool nil_ = false;
};

template <class T>
class Member final : public MemberState {
public:
    void set(T value)
    {
        value_ = std::move(value);
        markAssigned();
    }
    const T& value() const { return value_; }

private:
    void cleared() override { value_ = T{}; }
    T value_{};
};

// An enumeration travels by the name of its value.
class EnumerationMember : public MemberState {
public:
    virtual const QStringList& names() const = 0;
    virtual int index() const = 0;
    virtual void setIndex(int index) = 0;

protected:
    ~EnumerationMember() = default;
};

template <class E>
class Enumeration final : public EnumerationMember {
public:
    explicit Enumeration(const QStringList& names) : names_(names) {}
    void set(E value)
    {
        value_ = value;
        markAssigned();
    }
    E value() const { return value_; }
    const QStringList& names() const override { return names_; }
    int index() const override { return static_cast<int>(value_); }
    void setIndex(int index) override { set(static_cast<E>(index)); }

private:
    void cleared() override { value_ = E{}; }
    const QStringList& names_;
    E value_{};
};

class SoapObject;

class ObjectMemberBase : public MemberState {
public:
    virtual SoapObject* object() const = 0;
    // Assigns a new, empty object and answers it.
    virtual SoapObject& create() = 0;

protected:
    ~ObjectMemberBase() = default;
};

// The holder owns its object and frees it with itself.
template <class T>
class ObjectMember final : public ObjectMemberBase {
public:
    void set(std::unique_ptr<T> value)
    {
        value_ = std::move(value);
        markAssigned();
    }
    T* value() const { return value_.get(); }
    SoapObject* object() const override { return value_.get(); }
    SoapObject& create() override
    {
        set(std::make_unique<T>());
        return *value_;
    }

private:
    void cleared() override { value_.reset(); }
    std::unique_ptr<T> value_;
};

class MemberVisitor {
public:
    virtual void visit(const QString& name, Member<qint32>& member) = 0;
    virtual void visit(const QString& name, Member<qint64>& member) = 0;
    virtual void visit(const QString& name, Member<QString>& member) = 0;
    virtual void visit(const QString& name, Member<QByteArray>& member) = 0;
    virtual void visit(const QString& name, EnumerationMember& member) = 0;
    virtual void visit(const QString& name, ObjectMemberBase& member) = 0;

protected:
    ~MemberVisitor() = default;
};

class SoapObject {
public:
    virtual ~SoapObject() = default;
    // The name on the wire and the namespace of the type's members.
    virtual QString typeName() const = 0;
    virtual QString typeNamespace() const = 0;
    virtual void members(MemberVisitor& visitor) = 0;
};

// The assigned members of `object`, in order, as children of `into`.
void writeMembers(SoapObject& object, SoapElement& into);
// Assigns every member present in `from`; a malformed value raises ESoapError.
void readMembers(SoapObject& object, const SoapElement& from);

// A value of a simple kind as its wire text, and back.
QString base64Text(const QByteArray& bytes);
QByteArray bytesFromBase64(const SoapElement& element);

} // namespace platform::soap

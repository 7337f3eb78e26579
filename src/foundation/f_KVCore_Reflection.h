// Methods callable by name: each class publishes a table of its callable methods with their
// parameter and result types, and InvokePublishedMethod calls one of them with a list of
// variant arguments, converting each to its parameter's type or refusing the call.
//
// Variants are QVariants of Qt's built-in types only (a library that registered a type of its
// own could not be unloaded safely): an invalid QVariant is the empty value, NullVariant() the
// null value, and ReferenceTo() a reference to a value (for var and out parameters).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

namespace f_KVCore_Reflection {

// Declared types of parameters and results.
enum class TDeclaredType {
    Boolean,
    Byte,     // 0..255
    Word,     // 0..65,535
    Cardinal, // 0..4,294,967,295
    ShortInt, // -128..127
    SmallInt, // -32,768..32,767
    Integer,  // 32-bit signed
    Int64,
    Single,
    Double,
    DateTime,
    String,
    Variant,
    Class,   // an object reference; only the instance parameter has it
    Extended // no variant holds it: a parameter of this type can take no argument
};

// Types a variant can hold.
enum class TVarType {
    Empty,
    Null,
    Boolean,
    Byte,
    Word,
    LongWord,
    ShortInt,
    SmallInt,
    Integer,
    Int64,
    Single,
    Double,
    Date,
    String,
    Variant, // any: a Variant parameter takes every argument as it is
    Reference,
    Error // a type no argument converts into
};

enum class TParamFlag { Value, Var, Out, Result };

struct TParamInfo
{
    TParamFlag flag = TParamFlag::Value;
    TDeclaredType type = TDeclaredType::Variant;
    QString name;
};

class TPublishedObject;

// The code of a method: args holds the declared parameters after the instance, in order; a
// var, out or result parameter is a reference the method writes through.
using TMethodEntry = std::function<QVariant(TPublishedObject& self, const QVariantList& args)>;

struct TMethodInfo
{
    QString name; // matched without regard to letter case
    TMethodEntry entry;
    std::optional<TDeclaredType> resultType;
    // The instance first (class type, named "Self"), then the method's own parameters.
    QList<TParamInfo> params;
};

struct TClassInfo
{
    QString name;
    const TClassInfo* parent = nullptr;
    QList<TMethodInfo> methods;
};

// Base of objects whose methods can be called by name.
class TPublishedObject
{
public:
    virtual ~TPublishedObject() = default;
    virtual const TClassInfo& ClassInfo() const = 0;
};

// A failed call: the message says why.
class EReflectionError : public std::runtime_error
{
public:
    explicit EReflectionError(const QString& message);
    QString Message() const { return QString::fromUtf8(what()); }
};

inline constexpr int MaxMethodParams = 32;

QVariant NullVariant();
QVariant ReferenceTo(QVariant& target);
// The value a reference made by ReferenceTo points to.
QVariant* ReferencedValue(const QVariant& reference);
TVarType VarTypeOf(const QVariant& value);
TVarType VarTypeOfDeclared(TDeclaredType type);
QString VarTypeName(TVarType type);
QString DeclaredTypeName(TDeclaredType type);
TParamInfo SelfParam();
// A parameter passed by value.
TParamInfo ValueParam(TDeclaredType type, const char* name);

// The value converted to the variant type by the variant conversion rules: nullopt when the
// two types are incompatible; throws EReflectionError when this value does not convert (a text
// that is no number) or does not fit the type.
[[nodiscard]] std::optional<QVariant> ConvertVariant(const QVariant& value, TVarType target);
// The value as text; empty for the empty value; throws EReflectionError for the null value.
QString VariantToText(const QVariant& value);
// OLE dates: days since 1899-12-30, the fraction the time of day.
double ToOleDate(const QDateTime& time);
QDateTime FromOleDate(double days);

// The method named name in the class or, failing that, its ancestors; nullptr when none has it.
const TMethodInfo* FindPublishedMethod(const TClassInfo& classInfo, const QString& name);
// Calls the method with the arguments; throws EReflectionError, without calling it, when the
// arguments do not fit its parameters. Result receives the method's result (empty without).
void InvokePublishedMethod(TPublishedObject& instance, const TMethodInfo& method,
                           const QVariantList& arguments, QVariant& result);

} // namespace f_KVCore_Reflection

/*
 * Converts QVariants between a fixed set of variant types and calls methods from a class's table
 * with arguments checked that way. ConvertVariant finds the source type with VarTypeOf and passes
 * the value to a helper for the target; incompatible types give nullopt, while a value that does
 * not fit throws EReflectionError. FindPublishedMethod picks the table entry, and
 * InvokePublishedMethod builds the argument list, runs the entry and converts what it returns.
 * References are plain pointers, so the values behind them must outlive the call.
 */
#include "foundation/f_KVCore_Reflection.h"

#include <QDateTime>

#include <cfloat>
#include <cmath>
#include <limits>

namespace f_KVCore_Reflection {

namespace {

// The limits of an integer type. The width decides in toInteger whether a value is cut to its low
// bytes or checked against min and max.
struct TIntegerRange
{
    int bytes;
    qint64 min;
    qint64 max;
};

// Nullopt also serves as the test for "not an integer type". Boolean is left out, so the
// converters handle it separately.
std::optional<TIntegerRange> integerRange(TVarType type)
{
    switch (type) {
    case TVarType::Byte:
        return TIntegerRange{1, 0, 255};
    case TVarType::Word:
        return TIntegerRange{2, 0, 65535};
    case TVarType::LongWord:
        return TIntegerRange{4, 0, 4294967295LL};
    case TVarType::ShortInt:
        return TIntegerRange{1, -128, 127};
    case TVarType::SmallInt:
        return TIntegerRange{2, -32768, 32767};
    case TVarType::Integer:
        return TIntegerRange{4, std::numeric_limits<qint32>::min(),
                             std::numeric_limits<qint32>::max()};
    case TVarType::Int64:
        return TIntegerRange{8, std::numeric_limits<qint64>::min(),
                             std::numeric_limits<qint64>::max()};
    default:
        return std::nullopt;
    }
}

bool isFloating(TVarType type)
{
    return type == TVarType::Single || type == TVarType::Double;
}

bool isNumeric(TVarType type)
{
    return integerRange(type) || isFloating(type);
}

// The C++ type chosen here is what VarTypeOf later reads back, so each cast must match its case
// there. A cast keeps the low bits: 300 as a Byte gives 44.
QVariant integerVariant(qint64 value, TVarType type)
{
    switch (type) {
    case TVarType::Byte:
        return QVariant::fromValue(static_cast<uchar>(value));
    case TVarType::Word:
        return QVariant::fromValue(static_cast<ushort>(value));
    case TVarType::LongWord:
        return QVariant::fromValue(static_cast<uint>(value));
    case TVarType::ShortInt:
        return QVariant::fromValue(static_cast<signed char>(value));
    case TVarType::SmallInt:
        return QVariant::fromValue(static_cast<short>(value));
    case TVarType::Integer:
        return QVariant::fromValue(static_cast<int>(value));
    default:
        return QVariant::fromValue(static_cast<qlonglong>(value));
    }
}

// Being noreturn, this can end a branch of a function that must return a value, as in
// VariantToText.
[[noreturn]] void conversionError(TVarType from, TVarType to)
{
    throw EReflectionError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(VarTypeName(from), VarTypeName(to)));
}

[[noreturn]] void overflowError(TVarType from, TVarType to)
{
    throw EReflectionError(
        QStringLiteral("Arithmetic overflow converting variant of type (%1) into type (%2)")
            .arg(VarTypeName(from), VarTypeName(to)));
}

// The value as a number, for conversions between numeric, date and text values.
double numberOf(const QVariant& value, TVarType source, TVarType target)
{
    // Dates count as days, so 1900-01-01 is 2.0.
    if (source == TVarType::Date)
        return ToOleDate(value.toDateTime());
    // Blanks around the text are ignored, but an empty text is no number and throws.
    if (source == TVarType::String) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            conversionError(source, target);
        return number;
    }
    return value.toDouble();
}

QVariant toInteger(const QVariant& value, TVarType source, TVarType target)
{
    // The target must be an integer type, or this dereferences an empty optional; ConvertVariant
    // tests that before calling.
    const TIntegerRange range = *integerRange(target);
    qint64 number = 0;
    if (const auto sourceRange = integerRange(source)) {
        // Width alone decides between cutting and checking. An Integer 300 becomes the Byte 44
        // without an error, but an Integer -1 into LongWord has equal width, goes on to the range
        // check and throws.
        number = source == TVarType::LongWord ? qint64(value.toUInt()) : value.toLongLong();
        // A wider integer goes into a narrower one as it is: only its low bytes are kept.
        if (sourceRange->bytes > range.bytes)
            return integerVariant(number, target);
    } else if (source == TVarType::Boolean) {
        // True counts as -1, so it fits the signed types, while for an unsigned target the range
        // check below throws.
        number = value.toBool() ? -1 : 0;
    } else {
        // Text is first read as a whole number, because a double is exact only up to 2^53:
        // "9007199254740993" would lose its last digit. Text such as "2.5" fails here and is
        // rounded below.
        bool exact = false;
        if (source == TVarType::String)
            number = value.toString().trimmed().toLongLong(&exact);
        if (!exact) {
            // Round half to even, as variant conversions do.
            const double rounded = std::nearbyint(numberOf(value, source, target));
            // The constant is 2^63, one more than the largest qint64, so the upper test includes
            // it and the lower one does not. Casting a number outside this range, or a NaN, would
            // be undefined behaviour.
            if (!std::isfinite(rounded) || rounded < -9.2233720368547758e18 ||
                rounded >= 9.2233720368547758e18)
                overflowError(source, target);
            number = static_cast<qint64>(rounded);
        }
    }
    // Text, dates, floating numbers, Booleans and integers no wider than the target are checked
    // here; 70000.0 into Word throws.
    if (number < range.min || number > range.max)
        overflowError(source, target);
    return integerVariant(number, target);
}

QVariant toBoolean(const QVariant& value, TVarType source)
{
    // Any other text is read as a number: "0" is false, "-3" is true and "yes" throws.
    if (source == TVarType::String) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return numberOf(value, source, TVarType::Boolean) != 0;
}

QVariant toFloating(const QVariant& value, TVarType source, TVarType target)
{
    const double number = numberOf(value, source, target);
    if (target == TVarType::Double)
        return number;
    // Infinity and NaN pass into a Single unchanged; a finite number beyond its range, such as
    // 1e39, throws.
    if (std::isfinite(number) && std::fabs(number) > FLT_MAX)
        overflowError(source, target);
    return static_cast<float>(number);
}

QVariant toDate(const QVariant& value, TVarType source)
{
    // Text that matches neither format is read as a day number, so "2.5" becomes 1900-01-01
    // 12:00:00 and "tomorrow" throws.
    if (source == TVarType::String) {
        const QString text = value.toString().trimmed();
        for (const char* format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime time = QDateTime::fromString(text, QLatin1String(format));
            if (time.isValid())
                return time;
        }
    }
    return FromOleDate(numberOf(value, source, TVarType::Date));
}

// Fresh storage of a variant type.
QVariant emptyValueOf(TVarType type)
{
    // The slot starts with the declared type, so a method that reads it through its reference
    // before writing finds a value of that type. Variant starts as the empty value.
    if (integerRange(type))
        return integerVariant(0, type);
    switch (type) {
    case TVarType::Boolean:
        return false;
    case TVarType::Single:
        return 0.0f;
    case TVarType::Double:
        return 0.0;
    case TVarType::Date:
        return FromOleDate(0);
    case TVarType::String:
        return QString();
    default:
        return QVariant();
    }
}

} // namespace

// The text is stored as UTF-8, which Message() relies on when it reads it back.
EReflectionError::EReflectionError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// This QVariant is valid and holds a null pointer type, which lets VarTypeOf tell null from the
// empty value.
QVariant NullVariant()
{
    return QVariant::fromValue(nullptr);
}

// Only the address is stored. The target must stay alive and in place while the reference is in
// use; an element of a list that reallocates would not.
QVariant ReferenceTo(QVariant& target)
{
    return QVariant::fromValue(static_cast<void*>(&target));
}

// The variant must come from ReferenceTo, since the cast cannot check what the pointer leads to.
QVariant* ReferencedValue(const QVariant& reference)
{
    return static_cast<QVariant*>(reference.value<void*>());
}

// Goes by the exact stored type, not by the value. A QVariant made from a C++ long has no case
// here and counts as Error, which ConvertVariant does not convert to another type.
TVarType VarTypeOf(const QVariant& value)
{
    if (!value.isValid())
        return TVarType::Empty;
    switch (value.metaType().id()) {
    case QMetaType::Nullptr:
        return TVarType::Null;
    case QMetaType::Bool:
        return TVarType::Boolean;
    case QMetaType::UChar:
        return TVarType::Byte;
    case QMetaType::UShort:
        return TVarType::Word;
    case QMetaType::UInt:
        return TVarType::LongWord;
    case QMetaType::SChar:
        return TVarType::ShortInt;
    case QMetaType::Short:
        return TVarType::SmallInt;
    case QMetaType::Int:
        return TVarType::Integer;
    case QMetaType::LongLong:
        return TVarType::Int64;
    case QMetaType::Float:
        return TVarType::Single;
    case QMetaType::Double:
        return TVarType::Double;
    case QMetaType::QDateTime:
        return TVarType::Date;
    case QMetaType::QString:
        return TVarType::String;
    case QMetaType::VoidStar:
        return TVarType::Reference;
    default:
        return TVarType::Error;
    }
}

TVarType VarTypeOfDeclared(TDeclaredType type)
{
    switch (type) {
    case TDeclaredType::Boolean:
        return TVarType::Boolean;
    case TDeclaredType::Byte:
        return TVarType::Byte;
    case TDeclaredType::Word:
        return TVarType::Word;
    case TDeclaredType::Cardinal:
        return TVarType::LongWord;
    case TDeclaredType::ShortInt:
        return TVarType::ShortInt;
    case TDeclaredType::SmallInt:
        return TVarType::SmallInt;
    case TDeclaredType::Integer:
    // An object reference shares the Integer type here, but InvokePublishedMethod accepts no
    // argument for a by-value Class parameter.
    case TDeclaredType::Class:
        return TVarType::Integer;
    case TDeclaredType::Int64:
        return TVarType::Int64;
    case TDeclaredType::Single:
        return TVarType::Single;
    case TDeclaredType::Double:
        return TVarType::Double;
    case TDeclaredType::DateTime:
        return TVarType::Date;
    case TDeclaredType::String:
        return TVarType::String;
    case TDeclaredType::Variant:
        return TVarType::Variant;
    case TDeclaredType::Extended:
        return TVarType::Error;
    }
    return TVarType::Error;
}

QString VarTypeName(TVarType type)
{
    // Indexed by the enum's value, so the order must follow TVarType exactly; a new enumerator
    // needs its name at the same position.
    static const char* const names[] = {"Empty",    "Null",     "Boolean",  "Byte",    "Word",
                                        "LongWord", "ShortInt", "SmallInt", "Integer", "Int64",
                                        "Single",   "Double",   "Date",     "String",  "Variant",
                                        "ByRef",    "Error"};
    return QLatin1String(names[static_cast<int>(type)]);
}

QString DeclaredTypeName(TDeclaredType type)
{
    // Follows the order of TDeclaredType in the same way.
    static const char* const names[] = {"Boolean",   "Byte",    "Word",    "Cardinal", "ShortInt",
                                        "SmallInt",  "Integer", "Int64",   "Single",   "Double",
                                        "TDateTime", "string",  "Variant", "TObject",  "Extended"};
    return QLatin1String(names[static_cast<int>(type)]);
}

TParamInfo SelfParam()
{
    return TParamInfo{
        .flag = TParamFlag::Value, .type = TDeclaredType::Class, .name = QStringLiteral("Self")};
}

TParamInfo ValueParam(TDeclaredType type, const char* name)
{
    return TParamInfo{.flag = TParamFlag::Value, .type = type, .name = QLatin1String(name)};
}

double ToOleDate(const QDateTime& time)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Both ends are taken as UTC so that a day has 86400000 ms even where the local clock changes.
    // 1900-01-01 12:00 gives 2.5.
    const QDateTime asUtc(time.date(), time.time(), Qt::UTC);
    return double(epoch.msecsTo(asUtc)) / 86400000.0;
}

QDateTime FromOleDate(double days)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // A time of day is seldom exact as a fraction in a double, so the product is rounded to the
    // nearest millisecond; cutting it off could land one millisecond early. The fields then become
    // a local time without any shift.
    const QDateTime utc = epoch.addMSecs(qint64(std::llround(days * 86400000.0)));
    return QDateTime(utc.date(), utc.time());
}

QString VariantToText(const QVariant& value)
{
    const TVarType type = VarTypeOf(value);
    switch (type) {
    case TVarType::Empty:
        return QString();
    case TVarType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TVarType::Single:
        // Seven digits hide the rounding noise of a float: 0.1f prints as "0.1". Double gets 15
        // for the same reason.
        return QString::number(value.toFloat(), 'g', 7);
    case TVarType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case TVarType::Date: {
        const QDateTime time = value.toDateTime();
        // Midnight counts as a date without a time. toDate can read both forms back.
        return time.time() == QTime(0, 0) ? time.toString(QStringLiteral("yyyy-MM-dd"))
                                          : time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case TVarType::String:
        return value.toString();
    default:
        // Integers arrive here and print as they are; null, references and unknown types throw.
        if (isNumeric(type))
            return value.toString();
        conversionError(type, TVarType::String);
    }
}

std::optional<QVariant> ConvertVariant(const QVariant& value, TVarType target)
{
    const TVarType source = VarTypeOf(value);
    // Equal types pass before any other test, so null goes into Null and a reference into
    // Reference unchanged.
    if (target == TVarType::Variant || source == target)
        return value;
    // Null is not refused with nullopt here: VariantToText throws for it. The empty value becomes
    // an empty text.
    if (target == TVarType::String)
        return source == TVarType::Reference || source == TVarType::Error
                   ? std::nullopt
                   : std::optional<QVariant>(VariantToText(value));
    // The empty value is not convertible, so turning it into an Integer gives nullopt and not 0.
    const bool convertible = isNumeric(source) || source == TVarType::Date ||
                             source == TVarType::String || source == TVarType::Boolean;
    if (!convertible)
        return std::nullopt;
    if (integerRange(target))
        return toInteger(value, source, target);
    if (target == TVarType::Boolean)
        return toBoolean(value, source);
    // A Boolean goes into integers and text only.
    if (source == TVarType::Boolean)
        return std::nullopt;
    if (isFloating(target))
        return toFloating(value, source, target);
    if (target == TVarType::Date)
        return toDate(value, source);
    return std::nullopt;
}

// A class is searched before its parent, so its method hides an inherited one of the same name.
// The pointer leads into the class's own list and holds only while that list stays unchanged.
const TMethodInfo* FindPublishedMethod(const TClassInfo& classInfo, const QString& name)
{
    for (const TClassInfo* info = &classInfo; info; info = info->parent) {
        for (const TMethodInfo& method : info->methods) {
            if (method.name.compare(name, Qt::CaseInsensitive) == 0)
                return &method;
        }
    }
    return nullptr;
}

void InvokePublishedMethod(TPublishedObject& instance, const TMethodInfo& method,
                           const QVariantList& arguments, QVariant& result)
{
    // The count includes the instance, so the limit of 32 leaves 31 parameters for arguments.
    const int paramCount = int(method.params.size());
    if (paramCount > MaxMethodParams)
        throw EReflectionError(QStringLiteral("Method definition for %1 has over %2 parameters")
                                   .arg(method.name)
                                   .arg(MaxMethodParams));
    // Parameter 0 is the instance; argument k goes to parameter k + 1.
    const int ownParams = std::max(0, paramCount - 1);
    // Too few arguments are not refused here, because a result parameter may go without one; the
    // loop below decides that for each parameter.
    if (arguments.size() > ownParams)
        throw EReflectionError(
            QStringLiteral("Too many parameters for method %1").arg(method.name));

    QVariantList args;
    // Declared outside the loop because args keeps its address until the entry has returned.
    QVariant resultSlot;
    bool usedResultSlot = false;
    for (int index = 1; index < paramCount; ++index) {
        const TParamInfo& param = method.params[index];
        const TVarType wanted = VarTypeOfDeclared(param.type);
        const int argIndex = index - 1;
        // A result parameter without an argument gets a reference to the local slot. If the caller
        // passes a reference instead, the slot stays unused and the entry's return value is taken
        // below.
        if (argIndex >= arguments.size()) {
            if (param.flag != TParamFlag::Result)
                throw EReflectionError(QStringLiteral("Parameter %1 required for method %2")
                                           .arg(index)
                                           .arg(method.name));
            resultSlot = emptyValueOf(wanted);
            args.append(ReferenceTo(resultSlot));
            usedResultSlot = true;
            continue;
        }
        const QVariant& argument = arguments[argIndex];
        std::optional<QVariant> passed;
        // The method writes straight into the caller's value, so nothing can be converted: a
        // reference to a Word does not fit an Integer parameter. A Variant parameter takes a
        // reference to any type.
        if (param.flag != TParamFlag::Value) {
            const bool exactReference =
                VarTypeOf(argument) == TVarType::Reference &&
                (wanted == TVarType::Variant || VarTypeOf(*ReferencedValue(argument)) == wanted);
            if (exactReference)
                passed = argument;
        } else if (param.type != TDeclaredType::Class) {
            // No argument becomes an object reference: a caller cannot hand over an address.
            passed = ConvertVariant(argument, wanted);
        }
        // Only incompatible types end here. A value that fails to convert, such as "abc" for an
        // Integer, has already thrown its own error in ConvertVariant.
        if (!passed)
            throw EReflectionError(
                QStringLiteral("Type mismatch in parameter %1 for method %2; Incompatible types: "
                               "'%3' and '%4';")
                    .arg(index)
                    .arg(method.name, VarTypeName(VarTypeOf(argument)),
                         DeclaredTypeName(param.type)));
        args.append(*passed);
    }

    // The entry runs only after the whole list has been accepted, so a refused call has no effect.
    // If the entry throws, the caller's result stays as it was.
    const QVariant returned = method.entry(instance, args);
    result = QVariant();
    // Without a declared result type the return value is dropped and result stays empty.
    if (!method.resultType)
        return;
    if (usedResultSlot) {
        result = resultSlot;
        return;
    }
    // The usual conversion rules apply: an Integer 70000 returned for a Word becomes 4464, its low
    // two bytes.
    const std::optional<QVariant> typed =
        ConvertVariant(returned, VarTypeOfDeclared(*method.resultType));
    // The method has already run by now, so its effects remain although the call throws, and
    // result is left empty.
    if (!typed)
        throw EReflectionError(
            QStringLiteral("Type mismatch in the result of method %1").arg(method.name));
    result = *typed;
}

} // namespace f_KVCore_Reflection

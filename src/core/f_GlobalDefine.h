// Parameter strings ("name=value;" items with "&eq%"/"&lim%" escapes) and call buffers.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>

// Capacities of the call buffers, terminating zero included.
constexpr size_t ParamBufferSize = 5120;      // business exports of the modules library
constexpr size_t FuncCallBufferSize = 102400; // portal functions run through ExecuteFunc

// ---- First family: GetFuncParamsValue and its helpers ----

// The first matching item with a non-empty value wins; '' when none.
QString GetFuncParamsValue(const QString& params, const QString& name);
// Replaces (or, for an empty value, removes) the first matching item, or appends one.
QString SetFuncParamsValue(const QString& params, const QString& name, const QString& value);
QString DelFuncParamsValue(const QString& params, const QString& name);
QString EncodeFuncParamValue(const QString& text);
// Appends one "name=value;" item, the value escaped, without looking for an earlier one.
void AppendFuncParam(QString& params, const char* name, const QString& value);
// Sets (or adds) the parameter `name` of params to value.
void SetFuncParam(QString& params, const char* name, const QString& value);
QString DecodeFuncParamValue(const QString& text);
// The item's value when its name (text before its first "=") matches, else ''.
QString GetPairValue(const QString& item, const QString& name);
// Appends every non-empty part of text to list.
void SplitStrToList(const QString& text, QStringList& list, const QString& separator);
QString ReplaceText(const QString& text, const QString& oldText, const QString& newText,
                    bool caseSensitive);
void FillBytes(void* buffer, unsigned char byte, size_t count);

// ---- Second family: ReadParamValue and its helpers ----

QString ReadParamValue(const QString& text, const QString& name);
QString WriteParamValue(const QString& text, const QString& name, const QString& value);
int GetParamItemCount(const QString& text);
QString GetParamItemName(const QString& text, int index);
QString EscapeParamText(const QString& text);
QString UnescapeParamText(const QString& text);
// 1-based position of sub in text from the 1-based start, comparing ASCII upper-cased; 0 when
// absent.
int PosTextEx(const QString& sub, const QString& text, int start = 1);

// Whether a and b are equal when only ASCII letters are folded.
bool SameTextAscii(const QString& a, const QString& b);
// The function code without the options behind its first "^", trimmed.
QString ConvertToFuncCode(const QString& code);

// ---- Call buffers ----

// A zero-filled block that any module of the process can free with VundFreeMem.
// Size 0 hands out nullptr and succeeds.
bool VundGetMem(void*& block, size_t size);
// Always true; nullptr is ignored.
bool VundFreeMem(void* block);

// Writes text as UTF-8 with its terminating zero into a buffer of `capacity` bytes. A text
// that does not fit is cut at a character boundary and the answer is false.
[[nodiscard]] bool WriteBufferText(char* buffer, size_t capacity, const QString& text);
// The zero-terminated UTF-8 text of a buffer, never reading past `capacity` bytes.
QString ReadBufferText(const char* buffer, size_t capacity);

// ---- Company list from the account service ----

// The fields read from the account service's JSON, each cut to its capacity in GBK bytes.
struct TCompanyAllInfo
{
    QString sQYSBH;     // 30: taxpayer identification number
    QString sQYDJXH;    // 30: taxpayer registration serial number
    QString sQYMC;      // 80: company name
    QString sFDDBRMC;   // 60: legal representative
    QString sBSY;       // 60: tax clerk
    QString sBSYLXHM;   // 50: tax clerk's phone number
    QString sJYDXZQHDM; // 10: region code of the place of business
    QString sYYDZ;      // 200: business address
    QString sHYDM;      // 20: industry code
    QString sZONECODE;  // 20: zone code
};
using TCompanyAllInfoList = QList<TCompanyAllInfo>;

// False when the text is not JSON; a document that is not an array gives an empty list.
bool ParseCompanyAllInfoList(const QString& json, TCompanyAllInfoList& list);

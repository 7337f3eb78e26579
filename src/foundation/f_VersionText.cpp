/*
 * Turns a version text into three checked integers, which NormalizeVersion formats and
 * CompareVersion compares. Both rely on versionParts for what counts as a version, so a change
 * there alters both.
 */
#include "foundation/f_VersionText.h"

#include <QStringList>

#include <array>
#include <optional>

namespace {

// The three parts of a version text, each 0 to 999.
std::optional<std::array<int, 3>> versionParts(const QString& version)
{
    QString text = version.toUpper();
    if (text.startsWith(u'V'))
        text.remove(0, 1);
    const QStringList parts = text.split(u'.');
    // Empty parts are kept by split, so "5..0" passes this count and is turned away by toInt
    // below.
    if (parts.size() != 3)
        return std::nullopt;
    std::array<int, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || numbers[i] < 0 || numbers[i] > 999)
            return std::nullopt;
    }
    return numbers;
}

} // namespace

QString NormalizeVersion(const QString& version)
{
    const auto parts = versionParts(version);
    if (!parts)
        return QString();
    // The widths are minimums: "v5.10.0" gives "V05.10.000", with nothing cut off.
    return QStringLiteral("V%1.%2.%3")
        .arg((*parts)[0], 2, 10, QLatin1Char('0'))
        .arg((*parts)[1])
        .arg((*parts)[2], 3, 10, QLatin1Char('0'));
}

int CompareVersion(const QString& a, const QString& b)
{
    // By number: 5.10.0 is newer than 5.2.0, which a comparison of the texts would invert.
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    // A valid text against an invalid one gives 1 - 0 = 1, the reverse -1, and two invalid texts
    // 0.
    if (!left || !right)
        return int(left.has_value()) - int(right.has_value());
    for (int i = 0; i < 3; ++i) {
        if ((*left)[i] != (*right)[i])
            return (*left)[i] < (*right)[i] ? -1 : 1;
    }
    return 0;
}

// Edits a settings window collects before the user saves: one per application, entry (a
// connection or a communication configuration by NAME) and key.
#pragma once

#include <QList>
#include <QString>

struct TPendingEdit
{
    QString AppCode;
    QString Name;
    QString Key;
    QString Value;
};

class TPendingEdits
{
public:
    // The pending entry, nullptr for none.
    const TPendingEdit* Find(const QString& appCode, const QString& name, const QString& key) const
    {
        for (const TPendingEdit& item : m_items) {
            if (item.AppCode == appCode && item.Name == name && item.Key == key)
                return &item;
        }
        return nullptr;
    }
    // An existing entry takes the text; otherwise an entry is added when the text differs from
    // the stored value.
    void Record(const QString& appCode, const QString& name, const QString& key,
                const QString& text, const QString& stored)
    {
        for (TPendingEdit& item : m_items) {
            if (item.AppCode == appCode && item.Name == name && item.Key == key) {
                item.Value = text;
                return;
            }
        }
        if (text != stored)
            m_items.append({appCode, name, key, text});
    }
    const QList<TPendingEdit>& Items() const { return m_items; }

private:
    QList<TPendingEdit> m_items;
};

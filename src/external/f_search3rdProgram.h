// The dialog in which the search for installed programs runs: progress, messages, the programs
// found with their icons and check boxes, and the choice of those to add.
#pragma once

#include "external/f_3rdSearch.h"
#include "uikit/f_CustomDlgNew.h"

#include <QImage>
#include <QList>
#include <QProgressBar>

class QLabel;
class QTreeWidget;

// A progress bar filled with a picture tiled from the left, in a rounded frame, with the
// percentage in white outlined in black; without a picture it paints as a plain progress bar.
class TTGaugeEx : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    void SetImage(const QImage& picture) { m_picture = picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

class Tfrm_search3rdProgram : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    explicit Tfrm_search3rdProgram(QWidget* owner = nullptr);

    TAutoSearch3rdPro& search() { return m_search; }
    // Runs the search (the dialog starts it by itself once it is shown).
    void StartSearch();
    int selCount() const { return int(m_selected.size()); }
    // nullptr outside the selection.
    T3rdProInfo* getselItems(int index) const { return m_selected.value(index); }

    QTreeWidget* XPTree = nullptr;
    QLabel* lblHint = nullptr;
    TTGaugeEx* gauProgress = nullptr;
    QPushButton* btnOk = nullptr;

public slots:
    void btnOkClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAutoSearch3rdPro m_search;
    QList<T3rdProInfo*> m_selected;
    QList<T3rdProInfo*> m_shown;
    bool m_started = false;
};

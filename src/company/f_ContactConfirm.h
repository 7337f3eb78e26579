// The monthly check of the company's contact record as the tax bureau holds it: a worker
// downloads the record through a sub-application's task component, the operator checks it in
// a dialog, and a changed record is uploaded the same way. A successful upload or a confirmed
// unchanged record stamps the month as done in the sub-application user configuration.
#pragma once

#include "uikit/f_CustomDlgNew.h"

#include "foundation/f_BaseTaskDll.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>

class QLineEdit;

// The contact record; the field names are its XML element names.
struct TCompanyContact
{
    static constexpr int FieldCount = 13;
    static const std::array<const char*, FieldCount>& Names();

    std::array<QString, FieldCount> values;

    QString value(const char* name) const;
    void set(const char* name, const QString& text);
    bool operator==(const TCompanyContact& other) const { return values == other.values; }
};

namespace ContactXml {
// The download request and the upload record as GBK bytes, lines joined by CR LF.
QByteArray Request(const QString& taxpayerId);
QByteArray Record(const TCompanyContact& contact);
// The KZ child of the document element; false when the text is no XML or has no KZ.
bool ParseAnswer(const QByteArray& bytes, TCompanyContact& contact);
} // namespace ContactXml

// True when the last stamp (yyyymmdd; anything not a number counts as 0) lies in a month
// before today's.
bool IsContactDue(const QString& lastUploadTime, const QDate& today);

class TContactBusiness
{
public:
    explicit TContactBusiness(const QString& taxpayerId);

    QString TaxpayerId() const { return m_taxpayerId; }
    QString SubAppCode() const { return m_subAppCode; }
    QString TaskTaxpayerId() const { return m_taskTaxpayerId; }

    // The first enabled sub-application that serves the contact record; empty when none.
    static QString FindContactSubApp();
    bool IsDue() const;
    [[nodiscard]] bool Download(TCompanyContact& contact, QString& message) const;
    // True when the task component took the record.
    [[nodiscard]] bool Upload(const TCompanyContact& contact, QString& message) const;
    [[nodiscard]] bool StampConfirmation() const;

    static QString StampSection(const QString& taxpayerId);

private:
    QString componentConfig() const;
    QString packageHeader() const;

    QString m_taxpayerId;
    QString m_subAppCode;
    QString m_taskTaxpayerId;
    // The task library of the installation, bound for this check.
    mutable TBaseTaskDll m_task;
};

class Tfrm_UpdateContactnew : public Tfrm_CustomDlgNew
{
    Q_OBJECT
public:
    Tfrm_UpdateContactnew(const TContactBusiness& business, const TCompanyContact& downloaded,
                          QWidget* owner = nullptr);

    const TCompanyContact& Edited() const { return m_edited; }

    QLineEdit* edt_nrsbhh = nullptr;
    QLineEdit* edt_nsrmc = nullptr;
    QLineEdit* edt_zcdz = nullptr;
    QLineEdit* edt_scjydz = nullptr;
    QLineEdit* edt_frxm = nullptr;
    QLineEdit* edt_frgddh = nullptr;
    QLineEdit* edt_fryddh = nullptr;
    QLineEdit* edt_cwxm = nullptr;
    QLineEdit* edt_cwgddh = nullptr;
    QLineEdit* edt_cwyddh = nullptr;
    QLineEdit* edt_bsrxm = nullptr;
    QLineEdit* edt_bsrgddh = nullptr;
    QLineEdit* edt_bsryddh = nullptr;
    TModalSpeedButton* sBtnClose = nullptr;

public slots:
    void sBtnCloseClick();

private:
    struct FieldEdit
    {
        QLineEdit* edit;
        const char* field;
        const char* emptyMessage;
        const char* mobileMessage; // nullptr: no mobile rule
    };

    void UploadContact();

    const TContactBusiness& m_business;
    TCompanyContact m_downloaded;
    TCompanyContact m_edited;
    QList<FieldEdit> m_fields;
};

// Starts the check for the taxpayer on a worker and returns at once. While a check of the same
// taxpayer runs, another call does nothing.
void StartContactCheck(const QString& taxpayerId);
// Waits for every check started so far. The portal never waits for a check (the library joins
// the workers when it is unloaded); tests wait here for the check they started.
void WaitForContactChecks();

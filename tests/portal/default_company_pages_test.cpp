// The company pages on a fresh default installation, its application table loaded as the start
// loads it: the first registration's guide asks for the company's name and division, and the
// company information page lets the user correct the company's base data, its name first.
#include "DefaultContainer.h"
#include "KVEditionInstallation.h"
#include "company/f_CompanyInfoInner.h"
#include "company/f_GuidePageCompany.h"
#include "company/f_GuideSettings.h"
#include "runtime/KVSession.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace default_company_pages_test {
namespace {

class DefaultCompanyPages : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(container.Load(install.root())); }

    KVTest::EditionInstallation install{QStringLiteral("10")};
    DefaultContainerScope container;
};

// Before the main window no sub-application is current: the guide still reads its own
// application's settings, whichever sub-application the main window later makes current.
TEST_F(DefaultCompanyPages, TheFirstRegistrationAsksForTheCompanysNameAndDivision)
{
    for (const QString& current : {QString(), QStringLiteral("02")}) {
        KVRuntime::SetCurFunc(current, QString());
        const TConrtolParams params = ReadGuideParams(QStringLiteral("guideType=0;"));
        EXPECT_EQ(params.Edition, u"10");
        EXPECT_TRUE(params.DisplayXzqh) << current.toStdString();

        TRegInfo reg;
        Tframe_CompInfo page(nullptr, &reg, params, GuidePageCaption(GuidePage::Company));
        page.Start();
        page.show();
        QApplication::processEvents();
        EXPECT_TRUE(page.edtNsrmc->isVisible()) << current.toStdString();
        EXPECT_TRUE(page.cbbCantonCode->isVisible());

        page.edtNsrsbh->setText(QStringLiteral("91350100MA2XK4Q71B"));
        page.cbbCantonCode->setCurrentIndex(1);
        QString message;
        EXPECT_FALSE(page.ValidatePage(message));
        EXPECT_EQ(message, QStringLiteral("单位名称不能为空！"));
        EXPECT_TRUE(page.grab().save(KVTest::outputFolder() +
                                     QStringLiteral("/default_guide_company_page.png")));
    }
    KVRuntime::SetCurFunc(QString(), QString());
}

TEST_F(DefaultCompanyPages, TheCompanyInformationPageLetsTheUserCorrectTheBaseData)
{
    const QString qyid =
        install.addCompany(QStringLiteral("91350100MA2XK4Q71B"), QStringLiteral("福州远帆贸易"));
    Tfrm_CompanyInfoInner window;
    window.OpenCompany(QStringLiteral("QYID=%1;").arg(qyid));
    window.show();
    QApplication::processEvents();
    ASSERT_EQ(window.CompanyId(), qyid);
    for (QLineEdit* edit :
         {window.edtQymc, window.edtZcdz, window.edtYydz, window.edtFddbr, window.edtCwfzr,
          window.edtDhhm, window.edtCzhm, window.edtMail, window.edtYzbm})
        EXPECT_TRUE(edit->isEnabled()) << edit->objectName().toStdString();
    // The taxpayer id is the company's key: shown, never edited.
    EXPECT_FALSE(window.edtQysbh->isEnabled());
    EXPECT_TRUE(window.grab().save(KVTest::outputFolder() +
                                   QStringLiteral("/default_company_information.png")));
}

} // namespace
} // namespace default_company_pages_test

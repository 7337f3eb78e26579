// Posts of the account service as the operator store reads them.
#include "KVEditionInstallation.h"
#include "LoginTestSupport.h"

#include "company/f_KvAccountInterface.h"
#include "core/f_GlobalDefine.h"
#include "login/f_OperatorMgr.h"

#include <gtest/gtest.h>

namespace {

TEST(Posts, ReadFromTheAccountService)
{
    KVTest::EditionInstallation install(QStringLiteral("10"));
    // Each call takes the request built so far and returns it with one more parameter, so the
    // result has to be passed on.
    QString request = SetFuncParamsValue(QString(), QStringLiteral("PostID"), QStringLiteral("P1"));
    request = SetFuncParamsValue(request, QStringLiteral("PostName"), QStringLiteral("会计"));
    ASSERT_EQ(install.accounts().AddPost(request), 0) << request.toStdString();

    TPostsMgr posts;
    TPost post;
    ASSERT_TRUE(posts.GetPost(QStringLiteral("P1"), post));
    EXPECT_EQ(post.PostID, QStringLiteral("P1"));
    EXPECT_EQ(post.PostName, QStringLiteral("会计"));
    EXPECT_FALSE(post.BuiltIn);
    EXPECT_EQ(TOperatorMgr().GetPostName(QStringLiteral("P1")), QStringLiteral("会计"));

    // The flag is inverted: '0' in IsCustomed reads back as BuiltIn true. The same TPostsMgr is
    // asked again, so it must pick up a change made directly in the store.
    LoginTest::ExecAccountStore(QStringLiteral("UPDATE posts SET IsCustomed='0'"));
    ASSERT_TRUE(posts.GetPost(QStringLiteral("P1"), post));
    EXPECT_TRUE(post.BuiltIn);

    // An unknown ID is reported by the return value here, while GetPostName gives an empty string
    // for both an unknown and an empty ID.
    EXPECT_FALSE(posts.GetPost(QStringLiteral("P9"), post));
    EXPECT_EQ(TOperatorMgr().GetPostName(QStringLiteral("P9")), QString());
    EXPECT_EQ(TOperatorMgr().GetPostName(QString()), QString());
}

} // namespace

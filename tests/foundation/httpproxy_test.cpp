/*
 * Checks that HttpProxyOfMode turns a numeric mode and the connection details into a
 * KVHttp::Proxy, leaving out what does not apply.
 */
#include "foundation/f_HttpProxy.h"

#include <gtest/gtest.h>

TEST(HttpProxy, ModesMapToTheClientsProxyTypes)
{
    struct Case
    {
        int mode;
        KVHttp::ProxyType type;
    };
    // Only 0, 1 and 2 name a proxy; the values just outside that range, 3 and -1, give None.
    const Case cases[] = {{0, KVHttp::ProxyType::Http},
                          {1, KVHttp::ProxyType::Socks4},
                          {2, KVHttp::ProxyType::Socks5},
                          {3, KVHttp::ProxyType::None},
                          {-1, KVHttp::ProxyType::None}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const KVHttp::Proxy proxy = HttpProxyOfMode(c.mode, "127.0.0.1", 3128, "u", "p");
        EXPECT_EQ(proxy.type, c.type);
        // With None, the host, port and login passed in must not show up in the result.
        const bool used = c.type != KVHttp::ProxyType::None;
        EXPECT_EQ(proxy.host, used ? "127.0.0.1" : "");
        EXPECT_EQ(proxy.port, used ? 3128 : 0);
        EXPECT_EQ(proxy.user, used ? "u" : "");
        EXPECT_EQ(proxy.password, used ? "p" : "");
    }
}

TEST(HttpProxy, NoUserMeansNoAuthentication)
{
    const KVHttp::Proxy proxy = HttpProxyOfMode(2, "127.0.0.1", 1080, "", "secret");
    EXPECT_EQ(proxy.type, KVHttp::ProxyType::Socks5);
    EXPECT_TRUE(proxy.user.isEmpty());
    EXPECT_TRUE(proxy.password.isEmpty());
}

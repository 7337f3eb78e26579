"""The app centre as a person meets it: the company's product list and a product's package come
from the app centre's https server (here one on 127.0.0.1, signed by a certificate authority of
the journey's own that the installation's settings name, as the README says), the package is
downloaded, checked against its MD5 and installed by the installation's setup program, and the
product's entry then shows in the menus and opens; a package that never ends is stopped at its
announced size. A function of a listed sub-application the installation lacks asks to deploy it,
and the app centre's installer lays it. Run alone:
dbus-run-session -- python3 journey_appcentre.py AppCentreJourney.test_appcentre"""

import base64
import hashlib
import json
import io
import os
import re
import ssl
import subprocess
import sys
import threading
import unittest
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kvdesk  # noqa: E402
from journeys import ADMIN, BUILD_TREE, COMPANY_ID, FRAME_CODE, NEW_PASSWORD, Journey  # noqa: E402
from kvdesk import plain, wait_until  # noqa: E402

PRODUCT_CODE = "07620300010000"
PRODUCT_NAME = "电子发票服务平台"
PRODUCT_DESCRIPTION = "开具、交付和查验电子发票"
# 32 Chinese characters: far beyond a file name's limit once percent-encoded.
PACKAGE_NAME = PRODUCT_NAME * 4 + ".zip"
ENCRYPT_TOOL = os.path.join(BUILD_TREE, "..", "tests", "bin", "encrypt_default_file")

APP_FILE = f"""<?xml version="1.0" encoding="GBK"?>
<SUBAPP>
  <SUBAPPCODE>03</SUBAPPCODE>
  <PRODUCTCODE>{PRODUCT_CODE}</PRODUCTCODE>
  <SUBAPPNAME>{PRODUCT_NAME}</SUBAPPNAME>
  <VERSION>1.0.0</VERSION>
  <ROOTPATH></ROOTPATH>
  <ENABLE>true</ENABLE>
  <VISIBLE>true</VISIBLE>
  <FUNCONFIG>Apps\\Invoice\\Func.xml</FUNCONFIG>
  <MENUCONFIG>Apps\\Invoice\\Menu.xml</MENUCONFIG>
  <MAINVIEW>
    <MODULECODE>03001</MODULECODE>
    <DISPLAYTYPE>WIN</DISPLAYTYPE>
    <MENUBARVISBLE>false</MENUBARVISBLE>
    <EXPORTNAMEINIT>InitSubApp</EXPORTNAMEINIT>
    <EXPORTNAMESHOW>ShowFrmView</EXPORTNAMESHOW>
    <EXPORTNAMEFREE>FreeDLLProc</EXPORTNAMEFREE>
  </MAINVIEW>
  <MODULES>
    <MODULE>
      <MODULECODE>03001</MODULECODE>
      <MODULENAME>{PRODUCT_NAME}</MODULENAME>
      <DLL_NAME>Modules\\KVModules.dll</DLL_NAME>
      <TYPE>DLL</TYPE>
      <VISIBLE>false</VISIBLE>
      <ENABLE>true</ENABLE>
    </MODULE>
  </MODULES>
</SUBAPP>
"""
# The product's one function: the modules library's about window stands in for its page.
FUNC_FILE = f"""<?xml version="1.0" encoding="GBK"?>
<FUNCTIONS>
  <FUNCTION>
    <CODE>03001-01-01</CODE>
    <FUNC_NAME>OpenAbout</FUNC_NAME>
    <DISPLAY>{PRODUCT_NAME}</DISPLAY>
    <STYPE>DLL</STYPE>
    <MODULECODE>03001</MODULECODE>
    <ENABLE>true</ENABLE>
    <VISIBLE>true</VISIBLE>
    <ISFORM>true</ISFORM>
  </FUNCTION>
</FUNCTIONS>
"""
MENU_FILE = """<?xml version="1.0" encoding="GBK"?>
<MENUS>
</MENUS>
"""


def make_certificates(folder):
    """A certificate authority of the journey's own and the server's certificate it signed for
    127.0.0.1. Returns (authority, certificate, key)."""
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca.key")
    cert, key = os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")
    csr, ext = os.path.join(folder, "server.csr"), os.path.join(folder, "server.ext")
    quiet = {"check": True, "capture_output": True, "timeout": 60}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
                    "-out", ca, "-days", "2", "-subj", "/CN=Journey App Centre CA"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                    csr, "-subj", "/CN=127.0.0.1"], **quiet)
    with open(ext, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
                    "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext], **quiet)
    return ca, cert, key


def encrypted(folder, name, text):
    """The text as the suite's configuration files are stored: GBK, with the file cipher."""
    plain_file = os.path.join(folder, name + ".plain")
    sealed_file = os.path.join(folder, name + ".sealed")
    with open(plain_file, "wb") as out:
        out.write(text.encode("gbk"))
    subprocess.run([ENCRYPT_TOOL, plain_file, sealed_file], check=True, capture_output=True,
                   timeout=30)
    with open(sealed_file, "rb") as source:
        return source.read()


def make_package(folder):
    """The product's package: its description, functions and menu, by installation path."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("AppComs/Main/Invoice.app", encrypted(folder, "app", APP_FILE))
        package.writestr("Apps/Invoice/Func.xml", encrypted(folder, "func", FUNC_FILE))
        package.writestr("Apps/Invoice/Menu.xml", encrypted(folder, "menu", MENU_FILE))
    return data.getvalue()


class AppCentreServer:
    """The app centre's https server: the company's product list and the package."""

    def __init__(self, folder, package, endless=False):
        """With `endless`, the package's GET announces no length and goes on 64 MiB past the
        size that HEAD announces."""
        self.authority, cert, key = make_certificates(folder)
        self.package = package
        self.endless = endless
        self.details = None
        self.requests = []
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, body_wanted):
                owner.requests.append((self.command, self.path))
                path = urllib.parse.urlparse(self.path)
                if path.path == "/products":
                    taxpayer = urllib.parse.parse_qs(path.query).get("nsrsbh", [""])[0]
                    body = owner.product_list(taxpayer).encode("utf-8")
                    kind = "text/xml; charset=utf-8"
                elif urllib.parse.unquote(path.path) == "/pkg/" + PACKAGE_NAME:
                    body, kind = owner.package, "application/zip"
                elif path.path == "/details" and owner.details:
                    body, kind = owner.details, "application/json"
                else:
                    self.send_error(404)
                    return
                endless = owner.endless and body_wanted and kind == "application/zip"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                if endless:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                else:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if body_wanted:
                    self.wfile.write(body)
                if endless:
                    block = b"x" * 65536
                    try:
                        for _ in range(1024):
                            self.wfile.write(block)
                    except OSError:
                        pass  # the portal stopped taking it

            def do_HEAD(self):
                self.reply(False)

            def do_GET(self):
                self.reply(True)

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"https://127.0.0.1:{self.port}{path}"

    def product_list(self, taxpayer):
        if taxpayer != COMPANY_ID:
            return "<CPXXS/>"
        md5 = hashlib.md5(self.package).hexdigest()
        address = self.url("/pkg/" + urllib.parse.quote(PACKAGE_NAME))
        return (f'<CPXXS><CP CODE="{PRODUCT_CODE}" NAME="{PRODUCT_NAME}" '
                f'DESC="{PRODUCT_DESCRIPTION}" VERSION="1.0.0" URL="{address}" MD5="{md5}" '
                f'BZ="A01"/></CPXXS>')

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class CentreJourney(Journey):
    """A journey with the app centre's server."""

    def start_with_centre(self, server):
        """The portal of an installation whose settings name the app centre `server`, logged in
        for the first time: the portal and its main window."""
        self.addCleanup(server.close)
        # The suite trusts the app centre's authority through its setting, not the machine's
        # trust store.
        self.install.set_system_setting("SysCofig", "TrustedCAFile", server.authority)
        self.install.set_system_setting("SysCofig", "ProductListURL",
                                        server.url("/products?nsrsbh=%s"))
        portal = self.start()
        return portal, self.first_login(portal)


class AppCentreJourney(CentreJourney):

    def test_appcentre(self):
        server = AppCentreServer(self.folder, make_package(self.folder))
        portal, main = self.start_with_centre(server)
        self.assertNotIn(plain(PRODUCT_NAME), [p[-1] for p in self.menu_paths(portal, main)],
                         "the product's entry shows before it is installed")

        self.desktop.click(self.find_entry(portal, main, "应用中心"))
        centre = self.window(portal, "应用中心", with_control="点击下载", timeout=40)
        self.shot("app-centre")
        self.assertTrue(self.desktop.find(centre, "label", PRODUCT_NAME),
                        "the app centre lists the product of the company's list")
        # A screen reader speaks an entry's description as the list gives it, without markup.
        self.assertTrue(self.desktop.find(centre, description=PRODUCT_DESCRIPTION),
                        "the product's entry is described by the list's description")
        marked = [f"{node.getRoleName()} \"{node.name}\": {node.description}"
                  for node in self.desktop.descendants(centre)
                  if re.search(r"</?\w+[^>]*>", node.description or "")]
        self.assertFalse(marked, "descriptions with markup")
        self.desktop.click(self.control(centre, "push button", "点击下载"))

        log = self.install.path("Log", "KvSetup.log")
        wait_until(lambda: os.path.exists(log) and "done:" in open(log, encoding="utf-8").read(),
                   "the setup program to install the package", 60)
        self.assertTrue(os.path.isfile(self.install.path("Apps", "Invoice", "Func.xml")))
        self.acknowledge(self.message(portal, "已安装，关闭应用中心后即可使用", timeout=30))
        self.shot("installed")
        self.assertIn(("GET", "/pkg/" + urllib.parse.quote(PACKAGE_NAME)), server.requests)
        self.close_window(portal, centre)
        self.gone(portal, "应用中心")

        # The product's entry is in the menus now and opens.
        paths = [p for p in self.menu_paths(portal, main) if p[-1] == plain(PRODUCT_NAME)]
        self.assertTrue(paths, "the installed product's entry shows in the menus")
        self.shot("menu-with-product")
        self.open_and_close(portal, main, paths[0])

        # The app centre lists it as installed from now on.
        self.desktop.click(self.find_entry(portal, main, "应用中心"))
        centre = self.window(portal, "应用中心", with_control="已经安装", timeout=40)
        wait_until(lambda: not self.desktop.find(centre, "push button", "点击下载"),
                   "no product left to download", 10)
        self.shot("app-centre-again")
        self.close_window(portal, centre)


class EndlessPackageJourney(CentreJourney):

    def test_endless_package(self):
        """A package whose server sends on and on past the size it announced: the download stops
        there, the person is told the file is incomplete, and nothing stays in the portal's
        temporary folder."""
        package = make_package(self.folder)
        portal, main = self.start_with_centre(
            AppCentreServer(self.folder, package, endless=True))
        self.desktop.click(self.find_entry(portal, main, "应用中心"))
        centre = self.window(portal, "应用中心", with_control="点击下载", timeout=40)
        self.desktop.click(self.control(centre, "push button", "点击下载"))

        told = self.message(portal, f"下载的文件不完整[服务器发送的数据超过{len(package)}字节]",
                            timeout=60)
        self.shot("endless-package-stopped")
        temporary = self.install.path("KVPortalTemp")
        left = os.listdir(temporary) if os.path.isdir(temporary) else []
        self.assertEqual([name for name in left
                          if os.path.isfile(os.path.join(temporary, name))], [],
                         "the stopped download left files behind")
        self.assertFalse(os.path.exists(self.install.path("Apps", "Invoice", "Func.xml")),
                         "a stopped download was installed")
        self.acknowledge(told)
        self.close_window(portal, centre)


def make_installer(folder):
    """The sub-application's installer, as the app centre hands it out: a program that lays the
    description, functions and menu into the folder its /DIR= argument names and reports its
    progress through the block its environment names."""
    files = {"AppComs/Main/Invoice.app": encrypted(folder, "app", APP_FILE),
             "Apps/Invoice/Func.xml": encrypted(folder, "func", FUNC_FILE),
             "Apps/Invoice/Menu.xml": encrypted(folder, "menu", MENU_FILE)}
    lines = ["#!/bin/sh", "dir=",
             'for a in "$@"; do case "$a" in /DIR=*) dir="${a#/DIR=}";; esac; done',
             '[ -d "$dir" ] || exit 2', 'mkdir -p "$dir/Apps/Invoice" "$dir/Log" || exit 3',
             # The arguments first: the journey reads them once the files are laid.
             'printf \'%s\\n\' "$@" > "$dir/Log/invoice-setup-args.txt"']
    for name, data in files.items():
        lines += [f"base64 -d > \"$dir/{name}\" <<'END'", base64.b64encode(data).decode(), "END"]
    lines += ["printf 'Per=100;\\000' | dd of=\"$KV_PROGRESS_BLOCK\" conv=notrunc status=none",
              "exit 0", ""]
    return "\n".join(lines).encode()


class DeploymentJourney(Journey):

    def test_deployment_on_demand(self):
        installer = make_installer(self.folder)
        server = AppCentreServer(self.folder, installer)
        self.addCleanup(server.close)
        details = {"head": {"code": "00000000", "msg": "ok", "time": "2026-12-14 10:00:00"},
                   "body": {"appUrl": server.url("/pkg/" + urllib.parse.quote(PACKAGE_NAME)),
                            "appVersion": "1.0.0", "md5Code": hashlib.md5(installer).hexdigest(),
                            "appSize": len(installer)}}
        server.details = json.dumps(details).encode()
        self.install.set_system_setting("SysCofig", "TrustedCAFile", server.authority)
        self.install.set_system_setting("SysCofig", "AppCenterURL",
                                        server.url("/details?appCode=%s&userInfo=%s"))
        # The company's region, which the app centre is asked with.
        kvdesk.Installation._edit_ini(self.install.path("AppComs", "Main", "KVStatic.cfg"),
                                      "StaticInfo", "areaCode", "350100")
        # The installation lists the sub-application for deployment; it is not installed.
        os.makedirs(self.install.path("AppComs", "YYZX"), exist_ok=True)
        with open(self.install.path("AppComs", "YYZX", "AppUrls.json"), "wb") as out:
            out.write(json.dumps({"appUrls": [{"appcode": "03", "id": PRODUCT_CODE,
                                               "AppCenterID": PRODUCT_CODE, "ver": "1.0.0",
                                               "desc": PRODUCT_NAME}]},
                                 ensure_ascii=False).encode("gbk"))
        self.assertFalse(os.path.exists(self.install.path("AppComs", "Main", "Invoice.app")))

        # The start names the function to open once the operator is in.
        portal = self.start(args=(FRAME_CODE, "Appcode=03", "funccode=03001-01-01"))
        main = self.first_login(portal)
        question = self.message(portal, f"您确定要下载并安装「{PRODUCT_NAME}」吗", timeout=60)
        self.shot("deployment-question")
        self.assertIn(("GET", "/details"), [(m, p.split("?")[0]) for m, p in server.requests])
        self.assertFalse(self.desktop.top_levels(portal.pid, "关于"))
        self.desktop.click(self.control(question, "push button", "是"))

        wait_until(lambda: os.path.isfile(self.install.path("Apps", "Invoice", "Func.xml")),
                   "the installer to lay the sub-application", 60)
        self.assertIn(("GET", "/pkg/" + urllib.parse.quote(PACKAGE_NAME)), server.requests)
        with open(self.install.path("Log", "invoice-setup-args.txt"), encoding="utf-8") as args:
            self.assertIn("/VERYSILENT", args.read().split())
        # The function opens: the modules library's about window stands in for its page.
        about = self.window(portal, "关于", timeout=60)
        self.shot("deployed-function-open")
        self.close_window(portal, about)
        self.gone(portal, "关于")
        # The sub-application is the installation's now: its entry shows in the menus.
        self.assertIn(plain(PRODUCT_NAME), [p[-1] for p in self.menu_paths(portal, main)])


class DatabaseSettingsJourney(Journey):

    def test_database_settings(self):
        portal = self.start()
        main = self.first_login(portal)
        self.desktop.click(self.find_entry(portal, main, "数据库设置"))
        window = self.window(portal, "数据库参数设置", timeout=30)
        # The portal's node is chosen first and shows the installation's portal database.
        field = self.field(window, "数据库文件")
        database = self.install.path("Data", "KVPortal.db")
        self.assertEqual(os.path.realpath(self.text_of(field)), os.path.realpath(database))
        self.shot("database-settings")
        before = self.install.system_setting("DataBase", "MainDB")

        with self.subTest("an application without a database says so"):
            home = next(node for node in self.desktop.find(window, None, "首页")
                        if node.getRoleName() != "label")
            self.desktop.click(home)
            says = plain("“首页”没有数据库连接。")
            wait_until(lambda: any(plain(label.name) == says
                                   for label in self.desktop.descendants(window, "label")),
                       f"the pane to say \"{says}\"")
            self.shot("database-settings-no-connection")
            first = min(self.desktop.find(window, home.getRoleName()),
                        key=lambda node: self.desktop.extents(node)[1])
            self.desktop.click(first)
            self.field(window, "数据库文件")

        with self.subTest("a file that is not there is refused, and says so"):
            missing = "Data/nowhere/KVPortal.db"
            self.fill(window, "数据库文件", missing)
            self.press(window, "确定")
            refusal = self.message(portal, "数据库参数保存失败")
            self.shot("missing-database-refused")
            self.assertTrue(any("不存在" in plain(label.name)
                                for label in self.desktop.descendants(refusal, "label")),
                            "the refusal says the file is not there")
            self.acknowledge(refusal)
            self.window(portal, "数据库参数设置")
            self.assertEqual(self.install.system_setting("DataBase", "MainDB"), before)
            self.assertFalse(os.path.exists(self.install.path("Data", "nowhere")))

        self.fill(window, "数据库文件", "Data/KVPortal.db")
        self.press(window, "确定")
        saved = self.message(portal, "数据库参数保存成功，下次启动本系统时生效。")
        self.shot("database-settings-saved")
        self.acknowledge(saved)
        self.gone(portal, "数据库参数设置")
        self.assertEqual(self.install.system_setting("DataBase", "MainDB"), "Data/KVPortal.db")

        with self.subTest("the next start logs the administrator in"):
            self.desktop.click(wait_until(lambda: self.own_close_control(main),
                                          "the main window's own close control"))
            self.answer_questions(portal, until=lambda: not portal.running())
            self.assertEqual(portal.wait(20), 0)
            portal = self.start()
            self.log_in(portal, ADMIN, NEW_PASSWORD)
            self.main_window(portal)
            self.shot("administrator-after-restart")

if __name__ == "__main__":
    unittest.main(verbosity=2)

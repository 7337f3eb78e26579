/* A host without Qt: loads the modules library named on the command line and calls one export.
     module_host <library> Info <kind> <message>        logs one line; exit code 0 once called
     module_host <library> LoadLoginForm <user> <pwd>   asks for that login; prints the reply;
                                                        exit code 0 when the export answered
                                                        true, 1 when it answered false
     module_host <library> DoCheckPwdEx                prints "true" or "false"
     module_host <library> TestUpdateServer            prints "true" or "false"
     module_host <library> CheckUpgrade                prints the result code, the answer and
                                                        the parameters on three lines
     module_host <library> UpgradeApp                  prints the result code and the
                                                        parameters on two lines */
#include <dlfcn.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { ParamBufferSize = 5120 };

static int callInfo(void* library, const char* kind, const char* message)
{
    void (*info)(const char*, const char*) =
        (void (*)(const char*, const char*))dlsym(library, "Info");
    if (!info) {
        fprintf(stderr, "no Info export\n");
        return 4;
    }
    info(kind, message);
    return 0;
}

static int callLoadLoginForm(void* library, const char* user, const char* password)
{
    bool (*login)(uintptr_t, char**) = (bool (*)(uintptr_t, char**))dlsym(library, "LoadLoginForm");
    if (!login) {
        fprintf(stderr, "no LoadLoginForm export\n");
        return 4;
    }
    static char text[ParamBufferSize];
    snprintf(text, sizeof text, "pamCZY_DM=%s;pamPWD=%s;", user, password);
    char* buffer = text;
    const bool ok = login(0, &buffer);
    printf("%s\n", text);
    return ok ? 0 : 1;
}

static void* exportOf(void* library, const char* name)
{
    void* symbol = dlsym(library, name);
    if (!symbol)
        fprintf(stderr, "no %s export\n", name);
    return symbol;
}

static int callDoCheckPwdEx(void* library)
{
    bool (*check)(void) = (bool (*)(void))exportOf(library, "DoCheckPwdEx");
    if (!check)
        return 4;
    printf("%s\n", check() ? "true" : "false");
    return 0;
}

static int callTestUpdateServer(void* library)
{
    bool (*test)(void) = (bool (*)(void))exportOf(library, "TestUpdateServer");
    if (!test)
        return 4;
    printf("%s\n", test() ? "true" : "false");
    return 0;
}

static int callCheckUpgrade(void* library)
{
    int32_t (*check)(char*, size_t, char*, size_t) =
        (int32_t(*)(char*, size_t, char*, size_t))exportOf(library, "CheckUpgrade");
    if (!check)
        return 4;
    static char answer[ParamBufferSize];
    static char params[ParamBufferSize];
    const int32_t result = check(answer, sizeof answer, params, sizeof params);
    printf("%d\n%s\n%s\n", (int)result, answer, params);
    return 0;
}

static int callUpgradeApp(void* library)
{
    int32_t (*upgrade)(char*, size_t) = (int32_t(*)(char*, size_t))exportOf(library, "UpgradeApp");
    if (!upgrade)
        return 4;
    static char params[ParamBufferSize];
    const int32_t result = upgrade(params, sizeof params);
    printf("%d\n%s\n", (int)result, params);
    return 0;
}

int main(int argc, char** argv)
{
    const bool withArguments =
        argc == 5 && (strcmp(argv[2], "Info") == 0 || strcmp(argv[2], "LoadLoginForm") == 0);
    if (argc != 3 && !withArguments) {
        fprintf(stderr,
                "usage: %s <library> Info|LoadLoginForm <argument> <argument>\n"
                "       %s <library> DoCheckPwdEx|TestUpdateServer|CheckUpgrade|UpgradeApp\n",
                argv[0], argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    int result = 2;
    if (strcmp(argv[2], "Info") == 0)
        result = callInfo(library, argv[3], argv[4]);
    else if (strcmp(argv[2], "LoadLoginForm") == 0)
        result = callLoadLoginForm(library, argv[3], argv[4]);
    else if (strcmp(argv[2], "DoCheckPwdEx") == 0)
        result = callDoCheckPwdEx(library);
    else if (strcmp(argv[2], "TestUpdateServer") == 0)
        result = callTestUpdateServer(library);
    else if (strcmp(argv[2], "CheckUpgrade") == 0)
        result = callCheckUpgrade(library);
    else if (strcmp(argv[2], "UpgradeApp") == 0)
        result = callUpgradeApp(library);
    else
        fprintf(stderr, "unknown export %s\n", argv[2]);
    dlclose(library);
    return result;
}

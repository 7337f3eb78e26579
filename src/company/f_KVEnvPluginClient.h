// The client of the environment plug-in host, which runs the suite's background plug-ins (the
// account synchronisation among them). The host library lies in the installation folder and is
// loaded on first use and kept.
#pragma once

#include <QString>

class TKVEnvPluginClient
{
public:
    TKVEnvPluginClient() = delete;

    // The host's entry of that name; nullptr when the library or the entry is missing.
    static void* LoadProc(const char* name);
    // Starts the plug-in task. The host's result, -1 when the library or the entry is missing
    // (the reply is then left as it was); the reply is replaced by the host's answer.
    [[nodiscard]] static int StartTask(const QString& pluginFile, const QString& descriptionFile,
                                       const QString& pluginId, QString& reply);
    // Asks the plug-in to stop its work, waiting up to waitMs; the same results as StartTask.
    [[nodiscard]] static int PluginStopWork(const QString& pluginId, int waitMs, bool force,
                                            QString& reply);
};

// The binding of the task library and the task package: an XML text naming the files of a
// request or an answer and carrying name/value parameters.
#pragma once

#include "foundation/KVTaskAbi.h"
#include "foundation/f_BaseDll.h"

#include <QString>
#include <QStringList>

class TBaseTaskDll : public TBaseDll
{
public:
    // An empty path means KVtask.dll in the program folder.
    explicit TBaseTaskDll(const QString& dllPath = QString());

    const QString& CryptCfgBasePath() const { return m_cryptCfgBasePath; }
    const QString& UserCfgBasePath() const { return m_userCfgBasePath; }
    void SetCryptCfgBasePath(const QString& path);
    void SetUserCfgBasePath(const QString& path);

    // False, calling nothing, when the entry is not bound.
    bool IsConnected(const QString& cfgFile, const QString& taskName, QString& params);
    // With n1 != 0 the Ex entry runs with n1 and n2. -1, calling nothing, when the entry is not
    // bound. data receives the answer package, params the answer parameters.
    virtual int DataTransmit(const QString& cfgFile, const QString& taskName,
                             const QString& identity, const QString& packageXml, int n1, int n2,
                             QString& data, QString& params);
    virtual int DataImport(const QString& cfgFile, const QString& taskName, const QString& identity,
                           const QString& packageXml, int n1, int n2, QString& data,
                           QString& params);
    // As DataTransmit, with data also handed in.
    virtual int DataExport(const QString& cfgFile, const QString& taskName, const QString& identity,
                           const QString& packageXml, int n1, int n2, QString& data,
                           QString& params);
    int Transmit(const QString& cfgFile, const QString& taskName, const QString& identity,
                 const QString& packageXml, QString& data, QString& params);

    void AddBasePaths(QString& params) const;
    // params with CPID, VERSION and Password (when given), Channelld and CREATETIME.
    static QString AddPackageHeader(const QString& cpid, const QString& version,
                                    const QString& password, const QString& params);
    // '' for no files; else the package, its texts escaped as XML requires.
    static QString BuildPackageXml(const QStringList& files, const QString& targetName,
                                   const QString& params);
    static QString BuildFilePackageXml(const QString& file, const QString& targetName,
                                       const QString& params);
    // True for an empty text; false when the text is not a well-formed package.
    static bool ParsePackageXml(const QString& text, QStringList& files, QString& params);
    static bool ParsePackageFiles(const QString& text, QStringList& files);

protected:
    std::vector<Export> Exports() override;

private:
    enum class Entry { Transmit, Export, Import };
    int Call(Entry entry, const QString& cfgFile, const QString& taskName, const QString& identity,
             const QString& packageXml, int n1, int n2, QString& data, QString& params,
             bool dataIn);

    KVTaskAbi::DataCall m_dataTransmit = nullptr;
    KVTaskAbi::DataCall m_dataExport = nullptr;
    KVTaskAbi::DataCall m_dataImport = nullptr;
    KVTaskAbi::IsConnectedCall m_isConnected = nullptr;
    KVTaskAbi::DataCallEx m_dataTransmitEx = nullptr;
    KVTaskAbi::DataCallEx m_dataExportEx = nullptr;
    KVTaskAbi::DataCallEx m_dataImportEx = nullptr;
    QString m_cryptCfgBasePath;
    QString m_userCfgBasePath;
};

// The process-wide binding on the default library.
TBaseTaskDll& GetBaseTaskDll();

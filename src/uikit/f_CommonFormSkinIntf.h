// A skin that turns an ordinary top-level form into a borderless window drawing its own
// caption, border and caption buttons.
#pragma once

#include <QColor>
#include <QString>

#include <memory>

class QWidget;

class ICommonFormSkin
{
public:
    virtual ~ICommonFormSkin() = default;

    virtual bool GetActive() const = 0;
    virtual bool GetFade() const = 0;
    virtual QColor GetBorderColor() const = 0;
    virtual QColor GetBackColor() const = 0;
    virtual QColor GetTitleColor() const = 0;
    virtual int GetBorderWidth() const = 0;
    virtual int GetTitleHeight() const = 0;
    virtual bool GetDrawBackImage() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual void SetFade(bool fade) = 0;
    virtual void SetDrawBackImage(bool draw) = 0;
    virtual void SetBorderColor(const QColor& color) = 0;
    virtual void SetBorderWidth(int width) = 0;
    virtual void SetBackColor(const QColor& color) = 0;
    virtual void SetTitleColor(const QColor& color) = 0;
    virtual void SetTitleHeight(int height) = 0;
    // Copies the settings of another skin into this one (not its active state).
    virtual void Assign(const ICommonFormSkin& source) = 0;
    // A ".bmp" or ".png" picture (extension without regard to case) as the back picture, and
    // optionally its top rows as the title picture; false when the file is missing or unreadable.
    [[nodiscard]] virtual bool UpdateClientBmp(const QString& file, bool alsoTitle) = 0;
    [[nodiscard]] virtual bool UpdateTitleBmp(const QString& file, bool stretch) = 0;
};

std::shared_ptr<ICommonFormSkin> CreateCommonFormSkin(QWidget* form);

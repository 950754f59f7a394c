#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace kx4 {

// The version dialog `TAboutBox`: the program's icon, product name and version
// text, closed with "OK". Created once at start and shown modally from the help
// menu; the version text is set once, at creation. It lives as long as the main
// window, so a change of language retranslates it (the version text is no text).
class AboutBox : public QDialog {
    Q_OBJECT

public:
    // `productVersion` yields the program's product version; it may be empty or
    // throw ResourceError when the program carries none.
    explicit AboutBox(QWidget* parent = nullptr, const std::function<QString()>& productVersion = {});
    ~AboutBox() override;

    // "KX4Update   Version " followed by the product version, or the prefix alone.
    static QString VersionText(const std::function<QString()>& productVersion);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace kx4

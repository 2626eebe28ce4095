#pragma once

#include "menubar/Controls.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace quorvello {

// What a phone needs to pair: the QR code of its pairing link in a white rounded frame with how to scan it, its key
// as text with Copy beside it, the warning that the code controls this Mac, and Done, which Return presses too.
// Without a link, or when no code can be made of it, the code and its caption are left out.
class PairingView final : public QWidget {
    Q_OBJECT

public:
    PairingView(std::optional<std::string> link, std::string key, std::function<void()> done,
                QWidget* parent = nullptr);
    ~PairingView() override;

    // The QR code of the link's UTF-8 bytes (byte mode, medium error correction), each module 10 pixels square;
    // nothing when the link cannot be encoded.
    static std::optional<QImage> qr(const std::string& link);

    const std::optional<std::string>& link() const { return link_; }
    const std::string& key() const { return key_; }
    Button& copy() { return *copy_; }
    Button& done() { return *done_; }

    static constexpr int codePoints = 180;
    static constexpr int codePadding = 10;
    static constexpr double codeCorner = 12;
    static constexpr int moduleScale = 10;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Return and Enter that no control took, anywhere in the window, press Done.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Clears the clipboard, then puts the link (the key when there is none) on it as plain text marked as a secret.
    void copyToClipboard() const;

    std::optional<std::string> link_;
    std::string key_;
    Button* copy_;
    Button* done_;
    QPointer<QWidget> window_;
};

// The phone's key on one line, cut in the middle when it does not fit, selectable.
class KeyLabel final : public QLabel {
    Q_OBJECT

public:
    explicit KeyLabel(const QString& key, QWidget* parent = nullptr);

    QString key() const { return key_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString key_;
};

// The code on its white rounded card, drawn without smoothing so that every module stays sharp.
class PairingCode final : public QWidget {
    Q_OBJECT

public:
    explicit PairingCode(QImage code, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage code_;
};

} // namespace quorvello

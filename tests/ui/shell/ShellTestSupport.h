// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "options/SearchOptions.h"
#include "options/SearchOptionsFile.h"

namespace fendrake::testing {

// Waits for the next modal message box, hands its text to the caller and closes it. Use before
// the call that opens the box; returns what the box said once the box is gone.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() { arm(); }
    QString text() const { return text_; }
    int seen() const { return seen_; }

private:
    void arm() {
        QTimer::singleShot(20, qApp, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text_ = box->text();
                ++seen_;
                box->done(QMessageBox::Ok);
                return;
            }
            if (++polls_ < 250) arm();
        });
    }
    QString text_;
    int seen_ = 0;
    int polls_ = 0;
};

// "a.b.c.d-a.b.c.d" as the search options file keeps an IPv4 range.
inline QString LoopbackRange(int lastByte) {
    const quint32 address = (127u << 24) | quint32(lastByte);
    return QStringLiteral("%1-%1").arg(address);
}

inline void WriteDefaultOptions(const QString& folder, const std::function<void(SearchOptions&)>& fill) {
    SearchOptions options;
    fill(options);
    QVERIFY(SearchOptionsFile::Save(options, folder + QStringLiteral("/default.so")).ok());
}

}  // namespace fendrake::testing

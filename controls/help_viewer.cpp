// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/help_viewer.h"

#include "controls/accessible_roles.h"
#include "controls/on_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QFile>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// One viewer for the whole program; the QPointer turns null once that window is deleted, so the
// next request builds a new one.
QPointer<HelpViewer>& the_viewer()
{
    static QPointer<HelpViewer> viewer;
    return viewer;
}

const QUrl& contents_url()
{
    static const QUrl url(QStringLiteral("qrc:/help/index.html"));
    return url;
}
} // namespace

HelpViewer* HelpViewer::show_contents(QWidget* parent)
{
    QPointer<HelpViewer>& viewer = the_viewer();
    // The parent is never the Qt parent, only the anchor for the first place: a parent window
    // framed at (100, 200) puts the viewer at (140, 240).
    if (!viewer) {
        viewer = new HelpViewer;
        if (parent) {
            const QRect area = parent->window()->frameGeometry();
            viewer->move(area.topLeft() + QPoint(40, 40));
        }
        // Ending the program deletes it (a window without parent would outlive the application).
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, viewer, &QObject::deleteLater);
    }
    // Every request goes back to the contents page, even if the open window shows another page.
    viewer->go_contents();
    viewer->show();
    viewer->raise();
    // An existing window may be hidden or behind others; these bring it to the front with the
    // focus.
    viewer->activateWindow();
    return viewer;
}

// Null before the first request and after the window is deleted at quit.
HelpViewer* HelpViewer::instance() { return the_viewer(); }

HelpViewer::HelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)),
      contents_(new QPushButton(QStringLiteral("目次"), this)), back_(new QPushButton(QStringLiteral("戻る"), this)),
      forward_(new QPushButton(QStringLiteral("進む"), this))
{
    setObjectName(QStringLiteral("HelpViewer"));
    // Closing the help never counts toward ending the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("ククリナ ヘルプ"));
    setWindowIcon(QIcon(QStringLiteral(":/images/question_balloon.svg")));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    contents_->setObjectName(QStringLiteral("helpContents"));
    back_->setObjectName(QStringLiteral("helpBack"));
    forward_->setObjectName(QStringLiteral("helpForward"));
    browser_->setAccessibleName(QStringLiteral("ヘルプの本文"));
    contents_->setAccessibleName(QStringLiteral("目次"));
    back_->setAccessibleName(QStringLiteral("戻る"));
    forward_->setAccessibleName(QStringLiteral("進む"));

    // Only our own pages: links leave nothing but the compiled-in help.
    browser_->setOpenExternalLinks(false);
    // Links written as relative names resolve against the help folder in the resources.
    browser_->setSearchPaths({QStringLiteral(":/help")});
    // One style sheet serves every page.
    QFile css(QStringLiteral(":/help/help.css"));
    // When the style sheet cannot be read, the pages show in the browser's default style.
    if (css.open(QIODevice::ReadOnly))
        browser_->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));

    // Both start disabled with no history; the browser's availability signals switch them on and
    // off from then on.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(contents_, &QPushButton::clicked, this, &HelpViewer::go_contents);
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents_);
    buttons->addWidget(back_);
    buttons->addWidget(forward_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);
    resize(640, 560);
    // Escape closes, which only hides the window.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    keep_on_screen(this);
    set_window_role(this, QAccessible::Window);
    // No WA_DeleteOnClose: closing hides the window, and the next request
    // shows the same one again.
}

void HelpViewer::go_contents()
{
    // Skipping an unchanged source means a request while the contents page is showing does not
    // load it again.
    if (browser_->source() != contents_url())
        browser_->setSource(contents_url());
}

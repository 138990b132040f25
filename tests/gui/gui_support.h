#pragma once
// Helpers of the window tests: a small face database on disk, event pumping, simulated
// clicks and keys, and the key state a test pretends to hold.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QString>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/face_tree_widget.h"
#include "app/main_form.h"
#include "test_support.h"
#include "workbench/workbench.h"

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace gui_test {

// persons x images ORL-style PGM files (92 x 112), s1..sN / 1.pgm.., each person with its own
// pattern so that networks have something to learn.
inline void WriteFaceDb(const std::filesystem::path& dir, int persons, int images) {
    for (int p = 0; p < persons; ++p) {
        const auto classDir = dir / ("s" + std::to_string(p + 1));
        std::filesystem::create_directories(classDir);
        for (int i = 0; i < images; ++i) {
            std::vector<unsigned char> pixels(92 * 112);
            for (int y = 0; y < 112; ++y)
                for (int x = 0; x < 92; ++x)
                    pixels[static_cast<std::size_t>(x + 92 * y)] =
                        static_cast<unsigned char>((x * (p + 1) + y * (p + 3) + 7 * i + ((x / 8 + y / 8 + p) % 2) * 60) & 255);
            zarvik_test::WritePgm(classDir / (std::to_string(i + 1) + ".pgm"), 92, 112, pixels);
        }
    }
}

inline void Pump(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

// Handles events until done() holds, however long the machine takes (listings come back from
// threads of their own). False only when it still does not hold after a minute: a hang the
// test reports instead of waiting out.
inline bool WaitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The form reads Shift, Ctrl and the mouse buttons through these sources.
inline void Hold(TMainForm& form, Qt::KeyboardModifiers modifiers) {
    form.ModifierSource = [modifiers] { return modifiers; };
}

inline void ClickAt(QWidget* target, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

// Clicks the tree item of node (its parents expanded first).
inline void ClickNode(TMainForm& form, const FaceTreeNode* node, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTreeWidgetItem* item = form.FaceTree->ItemOf(node);
    ASSERT_NE(item, nullptr);
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) p->setExpanded(true);
    form.FaceTree->scrollToItem(item);
    Pump();
    const QRect rect = form.FaceTree->visualItemRect(item);
    ASSERT_TRUE(rect.isValid());
    ClickAt(form.FaceTree->viewport(), rect.center(), modifiers);
}

inline void Key(QWidget* target, int key, const QString& text = QString(),
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Chooses item index of box as a user does with the keyboard: opens its list, moves to the
// item and presses Return. Qt reports the choice (activated) even for the item already shown.
inline void ChooseItem(QComboBox* box, int index) {
    box->showPopup();
    Pump();
    QAbstractItemView* view = box->view();
    view->setCurrentIndex(box->model()->index(index, box->modelColumn(), box->rootModelIndex()));
    // The list's popup takes Return before shortcuts are looked up, as the key goes down.
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view, &shortcut);
    if (view->isVisible()) Key(view, Qt::Key_Return);
    Pump();
}

// A shown main window that sees no key and no mouse button held.
inline std::unique_ptr<TMainForm> ShownWindow() {
    auto form = std::make_unique<TMainForm>();
    Hold(*form, Qt::NoModifier);
    form->ButtonSource = [] { return Qt::MouseButtons(Qt::NoButton); };
    form->show();
    Pump();
    return form;
}

// Writes persons x images ORL-style images into db and opens them at 1/4 (23 x 28), seeded
// with "seed" first. Typing the seed the box already shows changes no text and so seeds
// nothing (the window starts seeded from the clock): the "sr" button seeds in any case.
inline void OpenSmallDatabase(TMainForm& form, const zarvik_test::TempDir& db, int persons, int images,
                              const char* seed = "1") {
    WriteFaceDb(db.Path(), persons, images);
    form.SRand->setText(seed);
    form.srSB->click();
    EXPECT_EQ(std::to_string(form.Bench().LastSeed), seed);
    form.Bench().OpenFaceDatabase(0, 2, db.Str());
    form.RefreshWidgets();
    Pump();
}

}  // namespace gui_test

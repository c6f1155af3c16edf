#include "EditorKit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "tvGnHeader.h"

namespace testsupport {

namespace {
// Only the newest answerer alive answers, so that one made for a later command does not
// race an earlier one whose steps are done.
std::vector<Answerer*>& Live() {
    static std::vector<Answerer*> live;
    return live;
}
}  // namespace

Answerer::Answerer() {
    Live().push_back(this);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
}

Answerer::~Answerer() {
    timer_.stop();
    std::erase(Live(), this);
    for (const Step& step : steps_) ADD_FAILURE() << "dialog never came: " << step.name.toStdString();
}

void Answerer::Poll() {
    if (Live().empty() || Live().back() != this) return;
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    if (w == last_.data()) {
        // Answered but still up: the step did not close it. Closed, so the test goes on.
        if (handled_.elapsed() > 3000) {
            ADD_FAILURE() << "dialog " << w->objectName().toStdString() << " stayed open after its answer";
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            handled_.restart();
        }
        return;
    }
    last_ = w;
    handled_.restart();
    if (steps_.empty()) {
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
        ADD_FAILURE() << "unexpected dialog " << w->objectName().toStdString() << ": " << text.toStdString();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        return;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (w->objectName() != step.name) {
        ADD_FAILURE() << "expected dialog " << step.name.toStdString() << ", got " << w->objectName().toStdString();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        return;
    }
    step.act(w);
}

Answerer& Answerer::Box(const QString& name, const QString& button) {
    steps_.push_back({name, [this, button](QWidget* w) {
                          auto* box = qobject_cast<QMessageBox*>(w);
                          ASSERT_NE(box, nullptr);
                          seen.push_back({box->objectName(), box->text(), {}, {}, {}});
                          for (QAbstractButton* b : box->buttons()) {
                              if (b->text().remove('&').compare(button, Qt::CaseInsensitive) == 0) {
                                  b->click();
                                  return;
                              }
                          }
                          ADD_FAILURE() << "no button " << button.toStdString() << " in " << box->text().toStdString();
                          box->reject();
                      }});
    return *this;
}

Answerer& Answerer::File(const QString& name, const QString& path) {
    steps_.push_back({name, [this, path](QWidget* w) {
                          auto* dialog = qobject_cast<QFileDialog*>(w);
                          ASSERT_NE(dialog, nullptr);
                          EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
                          seen.push_back({dialog->objectName(), {}, dialog->nameFilters(), dialog->defaultSuffix(),
                                          dialog->directory().absolutePath()});
                          if (path.isEmpty()) {
                              dialog->reject();
                              return;
                          }
                          // Typed into the name field, as a person would.
                          auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
                          if (field != nullptr)
                              field->setText(path);
                          else
                              dialog->selectFile(path);
                          static_cast<QDialog*>(dialog)->accept();
                      }});
    return *this;
}

Answerer& Answerer::NewScript(int language, bool ok) {
    steps_.push_back({"TfrmNewScript", [this, language, ok](QWidget* w) {
                          seen.push_back({w->objectName(), {}, {}, {}, {}});
                          if (language >= 0) {
                              auto* item = w->findChild<QRadioButton*>(QString("rgpLanguage%1").arg(language));
                              ASSERT_NE(item, nullptr);
                              item->click();
                          }
                          auto* button = w->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel");
                          ASSERT_NE(button, nullptr);
                          EXPECT_TRUE(button->isEnabled());
                          button->click();
                      }});
    return *this;
}

Answerer& Answerer::Find(const char* text) {
    const bool type = text != nullptr;
    const QString typed = type ? QString::fromUtf8(text) : QString();
    steps_.push_back({"TFrmFind", [this, type, typed](QWidget* w) {
                          auto* field = w->findChild<QLineEdit*>("edtText");
                          ASSERT_NE(field, nullptr);
                          seen.push_back({w->objectName(), field->selectedText(), {}, {}, {}});
                          if (type) {
                              // Typing replaces the selected text.
                              if (typed.isEmpty())
                                  QTest::keyClick(field, Qt::Key_Delete);
                              else
                                  QTest::keyClicks(field, typed);
                          }
                          QTest::keyClick(field, Qt::Key_Return);
                      }});
    return *this;
}

EditorFixture::EditorFixture() {
    editor = std::make_unique<TfrmScriptEditor>(dir.Path());
    editor->show();
}

EditorFixture::~EditorFixture() {
    // Closed without questions.
    editor.reset();
}

}  // namespace testsupport

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Quillon");
    testing::InitGoogleTest(&argc, argv);
    if (!tvGn::Bind()) {
        std::fprintf(stderr, "%s not loaded\n", tvGn::kFileName);
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    tvGn::Release();
    return status;
}

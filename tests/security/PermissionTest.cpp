// The permission manager over a real FEATURE table: the tree, Add, Remove and Apply to
// Subs, each written to the database at once.
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "SecurityKit.h"
#include "UiScript.h"

namespace testsupport {
namespace {

// Every test starts from the security fixture plus the ten-row feature tree, so the feature IDs
// used by Levels and AllLevels are the IDs of those rows.
class PermissionTest : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        // This must follow the base SetUp, whose fixture runs DELETE FROM FEATURE; in the other
        // order the tree would be wiped.
        InsertFeatureTree();
    }

    // Runs the permission manager with `steps` queued on it, then closes it.
    void RunManager(const std::function<void(UiScript&)>& steps) {
        UiScript ui;
        steps(ui);
        // Queued after the caller's steps, so the form is closed only once those steps have had
        // their turn.
        ui.OnWindow("TfrmPermission", [&ui](QWidget* form) { ui.CloseLater(form, "bbClose"); });
        // The script is filled before this call so that its handlers are already waiting when the
        // form comes up.
        lib->ShowPermission(nullptr);
        ui.ExpectFinished();
    }
};

// Through Field, a null column gives "" and a missing ID gives "<no row>".
std::string Levels(int featureId) {
    return Field("SELECT USER_LEVEL_IDS FROM FEATURE WHERE ID = " + std::to_string(featureId),
                 "USER_LEVEL_IDS");
}

// Every feature's list, for "nothing changed" checks.
std::string AllLevels() {
    // One string per feature in a fixed ID order, so a single comparison catches a change in any
    // row; a null or empty list prints as "12= ".
    std::string all;
    for (int id : {1, 2, 3, 4, 10, 11, 12, 13, 14, 15})
        all += std::to_string(id) + "=" + Levels(id) + " ";
    return all;
}

QTreeWidgetItem* Node(QWidget* form, const QString& text) {
    const auto found =
        Child<QTreeWidget>(form, "tvFeature")->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    // A missing or repeated text records a failure without stopping the test; value(0) then gives
    // a null item.
    if (found.size() != 1) ADD_FAILURE() << "tree node " << text.toStdString();
    return found.value(0);
}

void SelectFeature(QWidget* form, const QString& text) {
    Child<QTreeWidget>(form, "tvFeature")->setCurrentItem(Node(form, text));
}

// Texts in display order, which is the order the level lists are checked in.
std::vector<std::string> Names(QWidget* form, const char* list) {
    std::vector<std::string> names;
    auto* widget = Child<QListWidget>(form, list);
    for (int row = 0; row < widget->count(); ++row)
        names.push_back(widget->item(row)->text().toStdString());
    return names;
}

// Adds to the current selection without clearing it. The ASSERT ends only this helper when a name
// is missing or matches more than one row.
void SelectLevels(QWidget* form, const char* list, std::initializer_list<const char*> names) {
    auto* widget = Child<QListWidget>(form, list);
    for (const char* name : names) {
        const auto items = widget->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name;
        items.first()->setSelected(true);
    }
}

bool Enabled(QWidget* form, const char* button) {
    return Child<QPushButton>(form, button)->isEnabled();
}

// Only direct children, column 0, in tree order.
std::vector<std::string> Texts(QTreeWidgetItem* node) {
    std::vector<std::string> texts;
    for (int i = 0; i < node->childCount(); ++i) texts.push_back(node->child(i)->text(0).toStdString());
    return texts;
}

using Strings = std::vector<std::string>;

TEST_F(PermissionTest, TreeIsBuiltDepthFirstAndNothingIsSelectedAtFirst) {
    RunManager([](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [](QWidget* form) {
            EXPECT_EQ(form->windowTitle(), "Permission Manager");
            auto* tree = Child<QTreeWidget>(form, "tvFeature");
            ASSERT_EQ(tree->topLevelItemCount(), 3);
            EXPECT_EQ(tree->topLevelItem(0)->text(0), "Top");
            EXPECT_EQ(tree->topLevelItem(1)->text(0), "Ten");
            EXPECT_EQ(tree->topLevelItem(2)->text(0), "Twelve");
            EXPECT_EQ(Texts(tree->topLevelItem(0)), (Strings{"Reports", "Setup"}));
            EXPECT_EQ(Texts(Node(form, "Setup")), (Strings{"Users"}));
            EXPECT_EQ(Texts(tree->topLevelItem(1)), (Strings{"Ten child"}));
            EXPECT_EQ(Texts(tree->topLevelItem(2)), (Strings{"Twelve child", "Quoted"}));
            // Orphan's path ;99 names no feature, so it is placed nowhere in the tree.
            EXPECT_TRUE(tree->findItems("Orphan", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
            EXPECT_EQ(Names(form, "lbAllLevel"),
                      (Strings{"Administrator", "Supervisor", "Operator", "Guest"}));
            EXPECT_TRUE(tree->selectedItems().isEmpty());
            EXPECT_TRUE(Names(form, "lbPermitLevel").empty());
            // All three buttons start disabled because no feature is selected yet.
            for (const char* b : {"bbAdd", "bbRemove", "bbInherit"}) EXPECT_FALSE(Enabled(form, b)) << b;

            // Selecting opens a node with sub-features; its image follows.
            QTreeWidgetItem* setup = Node(form, "Setup");
            // The cache key tells the images apart without knowing what they are.
            const qint64 closed = setup->icon(0).cacheKey();
            SelectFeature(form, "Setup");
            EXPECT_TRUE(setup->isExpanded());
            EXPECT_NE(setup->icon(0).cacheKey(), closed);
            EXPECT_EQ(Names(form, "lbPermitLevel"), (Strings{"Administrator", "Supervisor"}));
            EXPECT_TRUE(Enabled(form, "bbInherit"));
            setup->setExpanded(false);
            EXPECT_EQ(setup->icon(0).cacheKey(), closed);
        });
    });
    // Opening and closing the manager logs exactly these two events and nothing else.
    EXPECT_EQ(EventTexts(), (Strings{"Permission started.", "Permission closed."}));
}

TEST_F(PermissionTest, AddAppendsOnlyLevelsNotYetPermittedInListOrder) {
    RunManager([](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [](QWidget* form) {
            SelectFeature(form, "Reports");  // 1;2;5
            EXPECT_EQ(Names(form, "lbPermitLevel"), (Strings{"Administrator", "Supervisor", "Guest"}));
            // Administrator (1) is already permitted, so only Operator (3) is new: "1;2;5" becomes
            // "1;2;5;3".
            SelectLevels(form, "lbAllLevel", {"Operator", "Administrator"});
            ASSERT_TRUE(Enabled(form, "bbAdd"));
            Child<QPushButton>(form, "bbAdd")->click();
            EXPECT_EQ(Levels(2), "1;2;5;3");
            EXPECT_EQ(Names(form, "lbPermitLevel"),
                      (Strings{"Administrator", "Supervisor", "Guest", "Operator"}));
            EXPECT_FALSE(Enabled(form, "bbAdd"));
            // After Add, the selection in All User Levels is cleared, which also disables Add
            // again.
            EXPECT_TRUE(Child<QListWidget>(form, "lbAllLevel")->selectedItems().isEmpty());

            SelectLevels(form, "lbAllLevel", {"Supervisor"});
            Child<QPushButton>(form, "bbAdd")->click();
            EXPECT_EQ(Levels(2), "1;2;5;3") << "never twice";

            SelectFeature(form, "Users");  // 1
            // Guest is selected before Operator, but they are appended in list order, Operator (3)
            // and then Guest (5): "1" becomes "1;3;5".
            SelectLevels(form, "lbAllLevel", {"Guest", "Operator"});
            Child<QPushButton>(form, "bbAdd")->click();
            EXPECT_EQ(Levels(4), "1;3;5");
        });
    });
}

TEST_F(PermissionTest, RemoveKeepsTheUnselectedAndRemovingAllPermitsNobody) {
    RunManager([](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [](QWidget* form) {
            SelectFeature(form, "Reports");
            // Removing Supervisor (2) from "1;2;5" leaves "1;5", in the order it had.
            SelectLevels(form, "lbPermitLevel", {"Supervisor"});
            ASSERT_TRUE(Enabled(form, "bbRemove"));
            Child<QPushButton>(form, "bbRemove")->click();
            EXPECT_EQ(Levels(2), "1;5");
            EXPECT_EQ(Names(form, "lbPermitLevel"), (Strings{"Administrator", "Guest"}));
            EXPECT_FALSE(Enabled(form, "bbRemove"));

            SelectFeature(form, "Setup");
            Child<QListWidget>(form, "lbPermitLevel")->selectAll();
            Child<QPushButton>(form, "bbRemove")->click();
            EXPECT_EQ(Levels(3), "");
            EXPECT_TRUE(Names(form, "lbPermitLevel").empty());
        });
    });
    // Admin has level 1: SETUP now permits no level, so access is refused, while REPORTS still
    // holds 1.
    LoginAs("admin", "admin");
    EXPECT_EQ(lib->CheckFeatureAccess("SETUP"), 0);
    EXPECT_EQ(lib->CheckFeatureAccess("REPORTS"), 1);
}

TEST_F(PermissionTest, ApplyToSubsUpdatesExactlyTheDescendants) {
    // Top gets "2;3" and Ten child a distinct "5", so a copy that should not have happened shows
    // up in AllLevels.
    ASSERT_EQ(Exec("UPDATE FEATURE SET USER_LEVEL_IDS = '2;3' WHERE ID = 1"), 1);
    ASSERT_EQ(Exec("UPDATE FEATURE SET USER_LEVEL_IDS = '5' WHERE ID = 11"), 1);
    std::string question;
    RunManager([&](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [&ui](QWidget* form) {
              SelectFeature(form, "Ten");
              // The confirmation this click raises is answered by the Answer that follows in the
              // chain.
              ui.ClickLater(form, "bbInherit");
          })
            .Answer(QMessageBox::No)
            .OnWindow("TfrmPermission", [&ui](QWidget* form) {
                // After No, Ten child still has its own "5" instead of Ten's "3".
                EXPECT_EQ(Levels(11), "5") << "No changes nothing";
                SelectFeature(form, "Top");
                ui.ClickLater(form, "bbInherit");
            })
            .Answer(QMessageBox::Yes, &question);
    });
    EXPECT_EQ(question,
              "Are you sure you want to apply the permission setting of the Feature 'Top' to all "
              "its Sub-Features?");
    // ;1 and ;1;3 below feature 1, nothing below ;10 or ;12, feature 1 itself as it was.
    EXPECT_EQ(AllLevels(), "1=2;3 2=2;3 3=2;3 4=2;3 10=3 11=5 12= 13= 14=1 15=1 ");
}

TEST_F(PermissionTest, ApplyToSubsOfAnInnerFeatureStaysBelowIt) {
    RunManager([](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [&ui](QWidget* form) {
              // Feature 4 is the only row whose path goes through Setup (ID 3); Reports shares the
              // path ;1 but is a sibling.
              SelectFeature(form, "Setup");  // 1;2, path ;1;3
              ui.ClickLater(form, "bbInherit");
          })
            .Answer(QMessageBox::Yes);
    });
    // Only feature 4 changes, from "1" to Setup's "1;2"; parent Top and sibling Reports keep their
    // lists.
    EXPECT_EQ(AllLevels(), "1=1 2=1;2;5 3=1;2 4=1;2 10=3 11=3 12= 13= 14=1 15=1 ");
}

TEST_F(PermissionTest, WithoutASelectedFeatureNothingIsChanged) {
    const std::string before = AllLevels();
    RunManager([](UiScript& ui) {
        ui.OnWindow("TfrmPermission", [](QWidget* form) {
            // A click in All User Levels enables Add before any feature was chosen.
            SelectLevels(form, "lbAllLevel", {"Operator"});
            ASSERT_TRUE(Enabled(form, "bbAdd"));
            // Clicking Add with no feature chosen writes nothing and leaves Add disabled.
            Child<QPushButton>(form, "bbAdd")->click();
            EXPECT_FALSE(Enabled(form, "bbAdd"));
            EXPECT_TRUE(Names(form, "lbPermitLevel").empty());

            SelectFeature(form, "Ten");
            // Clearing the tree selection disables Apply to Subs and empties the permitted list
            // again.
            Child<QTreeWidget>(form, "tvFeature")->clearSelection();
            EXPECT_FALSE(Enabled(form, "bbInherit"));
            EXPECT_TRUE(Names(form, "lbPermitLevel").empty());
        });
    });
    // All ten rows must be exactly as they were before the manager opened.
    EXPECT_EQ(AllLevels(), before);
}

}  // namespace
}  // namespace testsupport

// RunSecurityTests creates the application and the database connection that the fixture needs.
int main(int argc, char** argv) { return testsupport::RunSecurityTests(argc, argv); }

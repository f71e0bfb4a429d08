// The About box: the version text, the partner name above the notice (a single blank by
// default; never read as markup), blue texts on white, two pictures, OK closes it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/desktop/AboutDlg.h"
#include "foundation/ParamIndex.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TestServerFiles.h"

namespace qel {
namespace {

TEST(AboutDlgTest, VersionAndPartnerAboveTheNoticeInBlueOnWhite) {
  test::WorkingDirectory work_dir;
  const struct {
    const char* what;
    std::string config;
    QString partner;
  } cases[] = {
      {"defaults", "3;", " "},
      {"demo partner",
       test::WithParameters(test::DemoMerchantConfig(), {{ParamIndex::kPartnerName, "Demo Partner"}}),
       "Demo Partner"},
      {"markup stays text",
       test::WithParameters(test::DemoMerchantConfig(), {{ParamIndex::kPartnerName, "<b>Bar & Grill</b>"}}),
       "<b>Bar & Grill</b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads its own configuration before a fresh dialog is built.
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir.Path(), c.config));
    CAboutDlg box;
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.VersionLabel()->text(), "5.06.16-0001");
    // In the defaults case the partner is a single space, followed by two line breaks and the
    // notice.
    EXPECT_EQ(box.PartnerLabel()->text(), c.partner + "\n\n" + kAboutNoticeText);
    // Plain text makes the markup case show its tags and ampersand literally.
    EXPECT_EQ(box.PartnerLabel()->textFormat(), Qt::PlainText);
    // Qt's y axis grows downward, so a smaller bottom than the version's top puts the partner
    // block above the version.
    EXPECT_LT(box.PartnerLabel()->geometry().bottom(), box.VersionLabel()->geometry().top());
    for (const QLabel* text : {box.PartnerLabel(), box.VersionLabel()}) {
      EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0, 0, 255));
      EXPECT_TRUE(text->alignment().testFlag(Qt::AlignHCenter));
    }
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(box.autoFillBackground());
    int pictures = 0;
    // Counts labels that carry a non-null pixmap; exactly two are expected.
    for (const QLabel* label : box.findChildren<QLabel*>()) pictures += label->pixmap().isNull() ? 0 : 1;
    EXPECT_EQ(pictures, 2);

    box.show();
    // Waits until the window is exposed so the click reaches a shown button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto* ok = box.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    // Clicking OK must hide the dialog and record an accepted result.
    EXPECT_EQ(box.result(), QDialog::Accepted);
  }
}

}  // namespace
}  // namespace qel

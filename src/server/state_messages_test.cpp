/*
 * Checks the exact serialised text of both snapshot messages, so any change to member order,
 * number formatting or the empty and null cases fails here. The CommandTest fixture supplies
 * `state_`, `preferences_`, a scratch directory `dir_` and SetWindows. The expected text shows
 * that its default state has one network interface and one 1920x1080 monitor. The tests cover the
 * empty document, every window variant, the locking against a writer, the colour format, the types
 * catalogue with its duplicate flags, and recent files that cannot be examined.
 */
#include "server/state_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace orvconfig {
namespace {

using testing::CommandTest;
using ::testing::HasSubstr;
using testing::WriteFileBytes;

class StateMessageTest : public CommandTest {};

TEST_F(StateMessageTest, EmptyDocumentInMemberOrder) {
  // An empty document gives port 0, an empty path, selection -1 and an empty "displays" array.
  EXPECT_EQ(BuildStateMessageText(state_),
            R"({"type":"state","appVersion":"1.0.3","port":0,"configPath":"","dirty":false,)"
            R"("selectedIndex":-1,"allowPositionTuning":false,"noStartupTexts":false,)"
            R"("networkTargets":[{"interfaceName":"eth0","address":"192.168.1.20",)"
            R"("broadcast":"192.168.1.255"}],)"
            R"("monitors":[{"id":0,"x":0,"y":0,"width":1920,"height":1080}],"displays":[]})");
}

TEST_F(StateMessageTest, EveryWindowWithItsTypePageAndFlags) {
  MonitorInfo second;
  second.setId(3);
  second.setBounds(-1280, 100, 1280,
                   1024);  // the mode, not the bounds, gives the size
  second.setMode(2560, 2048, 60);
  // A state built with only this monitor and no interfaces, so "networkTargets" serialises as [].
  ORVConfigState state({second}, {});
  {
    // The edits are made under the exclusive lock, as a command's edits would be.
    std::unique_lock lock(state.mutex());
    ORVConfig& config = state.config();
    config.setUdpPort(9099);
    config.setPositionTuning(true);
    config.setNoStartupTexts(true);
    config.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(5), 0, 0, 400, 400, 0, SdPage::Hydraulic, false));
    config.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(7), -1200, 150, 640, 480, 12, std::nullopt, true));
    // A window without a screen type, checked against the -1 type, black colour and empty name
    // fallbacks.
    config.addWindowSpec(WindowSpec(nullptr, 5, 6, 7, 8, 9, std::nullopt, false));
    // The "As in X-Plane" page must serialise as -1, unlike the null sent for the window above
    // that has no page.
    config.addWindowSpec(
        WindowSpec(ScreenType::ForIndex(5), 1, 2, 3, 4, 0, SdPage::AsInXPlane, false));
    state.setConfigPath("/home/pilot/cockpit.xml");
    state.setDirty(true);
    state.setSelectedIndex(1);
  }

  EXPECT_EQ(
      BuildStateMessageText(state),
      R"({"type":"state","appVersion":"1.0.3","port":9099,)"
      R"("configPath":"/home/pilot/cockpit.xml","dirty":true,"selectedIndex":1,)"
      R"("allowPositionTuning":true,"noStartupTexts":true,"networkTargets":[],)"
      R"("monitors":[{"id":3,"x":-1280,"y":100,"width":2560,"height":2048}],"displays":[)"
      R"({"id":0,"type":5,"color":"#FF9F1C","name":"SD","left":0,"top":0,"width":400,)"
      R"("height":400,"border":0,"borderless":true,"screenOnly":false,"sdPage":4,)"
      R"("sdPageName":"Hydraulic"},)"
      R"({"id":1,"type":7,"color":"#F72585","name":"MCDU 2","left":-1200,"top":150,)"
      R"("width":640,"height":480,"border":12,"borderless":true,"screenOnly":true,)"
      R"("sdPage":null,"sdPageName":""},)"
      R"({"id":2,"type":-1,"color":"#000000","name":"","left":5,"top":6,"width":7,"height":8,)"
      R"("border":9,"borderless":true,"screenOnly":false,"sdPage":null,"sdPageName":""},)"
      R"({"id":3,"type":5,"color":"#FF9F1C","name":"SD","left":1,"top":2,"width":3,"height":4,)"
      R"("border":0,"borderless":true,"screenOnly":false,"sdPage":-1,)"
      R"("sdPageName":"As in X-Plane"}]})");
}

TEST_F(StateMessageTest, WaitsForAWriterAndSeesItsFinishedChange) {
  // Gives the document one window, of type index 0.
  SetWindows({0});
  std::string text;
  {
    std::unique_lock lock(state_.mutex());
    // The reader starts while this thread holds the lock exclusively. The sleep makes it likely
    // the reader is already waiting on its shared lock; either way, it can only build after the
    // unlock.
    std::thread reader([&] { text = BuildStateMessageText(state_); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This change is made after the reader started and before the unlock, so the reader can only
    // see it by waiting for the writer.
    state_.setSelectedIndex(0);
    lock.unlock();
    reader.join();
  }
  EXPECT_THAT(text, HasSubstr(R"("selectedIndex":0,)"));
}

TEST(IndicatorColorTest, UpperCaseHexWithoutAlpha) {
  struct Row {
    RgbaColor color;
    const char* text;
  };
  // The rows with alpha 0 and 4 show that alpha never changes the text.
  const Row rows[] = {
      {{0x1A, 0x2B, 0x3C, 0xFF}, "#1A2B3C"},
      {{255, 128, 0, 255}, "#FF8000"},
      {{0, 0, 0, 0}, "#000000"},
      {{1, 2, 3, 4}, "#010203"},
      {{255, 255, 255, 0}, "#FFFFFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FormatIndicatorColor(row.color), row.text);
  }
}

class TypesMessageTest : public CommandTest {};

TEST_F(TypesMessageTest, CatalogueSdPagesTemplatesAndRecentFilesInOrder) {
  // Only kept.xml is created; deleted.xml is put in the recent list without ever existing on disk.
  WriteFileBytes(dir_ / "kept.xml", "");
  preferences_.putRecentFile((dir_ / "deleted.xml").string());
  preferences_.putRecentFile((dir_ / "kept.xml").string());

  const std::string text = BuildTypesMessageText(state_, preferences_);

  // Checks the first type, the single-instance type 1, the SD type 5 with page support, and type
  // 18, whose entry closes the array.
  EXPECT_THAT(text, ::testing::StartsWith(
                        R"({"type":"types","types":[{"index":0,"name":"Left PFD","disabled":false,)"
                        R"("supportsSdPage":false,"screenOnlyAvailable":false,)"
                        R"("multipleInstancesAllowed":true},)"));
  EXPECT_THAT(text, HasSubstr(R"({"index":1,"name":"Left ND","disabled":false,)"
                              R"("supportsSdPage":false,"screenOnlyAvailable":false,)"
                              R"("multipleInstancesAllowed":false},)"));
  EXPECT_THAT(text, HasSubstr(R"({"index":5,"name":"SD","disabled":false,"supportsSdPage":true,)"
                              R"("screenOnlyAvailable":false,"multipleInstancesAllowed":true},)"));
  EXPECT_THAT(text,
              HasSubstr(R"({"index":18,"name":"DDRMI","disabled":false,"supportsSdPage":false,)"
                        R"("screenOnlyAvailable":true,"multipleInstancesAllowed":true}],)"));
  // The tail must be the SD pages, then the templates, then the recent files. kept.xml, put last,
  // is listed first.
  EXPECT_THAT(
      text,
      ::testing::EndsWith(
          R"("sdPages":[{"index":-1,"name":"As in X-Plane"},{"index":0,"name":"Engine"},)"
          R"({"index":1,"name":"Bleed"},{"index":2,"name":"Pressurization"},)"
          R"json({"index":3,"name":"Electrical (AC)"},{"index":4,"name":"Hydraulic"},)json"
          R"({"index":5,"name":"Fuel"},{"index":6,"name":"APU"},)"
          R"({"index":7,"name":"Air Conditioning"},{"index":8,"name":"Door / Oxygen"},)"
          R"({"index":9,"name":"Wheel"},{"index":10,"name":"Flight Controls"},)"
          R"({"index":11,"name":"Cruise"},{"index":12,"name":"Status"},)"
          R"json({"index":14,"name":"Electrical (DC)"},{"index":15,"name":"Circuit Breakers"}],)json"
          R"("templates":[{"name":"minimal.xml","description":)"
          R"("Minimal configuration template with just a single window"},)"
          R"({"name":"demo-dual.xml","description":"Left and right PFD"}],)"
          R"("recentFiles":[{"path":")" +
          (dir_ / "kept.xml").string() + R"(","exists":true},{"path":")" +
          (dir_ / "deleted.xml").string() + R"(","exists":false}]})"));
  // Parses the text to check there is one entry per screen type, without spelling out every entry.
  EXPECT_EQ(boost::json::parse(text).at("types").as_array().size(), ScreenType::All().size());
}

TEST_F(TypesMessageTest, DisabledExactlyForSingleInstanceTypesInTheDocument) {
  const auto disabledIndices = [this] {
    std::vector<int> indices;
    const boost::json::value message =
        boost::json::parse(BuildTypesMessageText(state_, preferences_));
    for (const boost::json::value& type : message.at("types").as_array()) {
      if (type.at("disabled").as_bool())
        indices.push_back(static_cast<int>(type.at("index").as_int64()));
    }
    return indices;
  };
  // Repeats of type 0 disable nothing, because type 0 allows several instances.
  SetWindows({0, 0, 2, 4});
  EXPECT_EQ(disabledIndices(), std::vector<int>{});
  SetWindows({1, 0, 0});
  EXPECT_EQ(disabledIndices(), std::vector<int>{1});
  SetWindows({3, 1});
  // Disabled types are listed in catalogue order, not in the order of the document's windows.
  EXPECT_EQ(disabledIndices(), (std::vector<int>{1, 3}));
}

TEST_F(TypesMessageTest, RecentFileThatCannotBeExaminedCountsAsMissing) {
  const std::filesystem::path locked = dir_ / "locked";
  std::filesystem::create_directory(locked);
  WriteFileBytes(locked / "inside.xml", "");
  // A directory with no permissions, so the file inside cannot be examined.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  std::error_code error;
  // Skips when the permission change has no effect, since the file would then really exist.
  if (std::filesystem::exists(locked / "inside.xml", error)) {
    GTEST_SKIP() << "running with permission to search any directory";
  }
  preferences_.putRecentFile((locked / "inside.xml").string());
  // The failed check must be sent as "exists":false, not abort the whole message.
  EXPECT_THAT(BuildTypesMessageText(state_, preferences_),
              HasSubstr(R"(/inside.xml","exists":false})"));
}

}  // namespace
}  // namespace orvconfig

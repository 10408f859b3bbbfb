// The room list of the real menu scene following the room service's list updates (each update
// carries only the rooms that changed), and its rows' join step.
#include <gtest/gtest.h>

#include "lobby/lobby_flows.h"
#include "lobby/room_listing_menu.h"

namespace {

using menu_test::Device;

// Checks that the rows of the room list follow the updates they are given. Most tests hand made-up
// entries straight to the list without a connection, run one frame and compare the rows' text with
// the number of row objects left in the scene. Looking at both matters, because a row can leave
// the list while its object stays on screen. The last two tests get their updates from a real
// server, with bare clients making, filling and leaving the rooms.
room::RoomListEntry Room(const std::string& name, int players, int max, bool visible = true,
                         const char* mode = "PropHunt") {
  room::RoomListEntry e;
  e.name = name;
  e.player_count = static_cast<uint8_t>(players);
  e.max_players = static_cast<uint8_t>(max);
  e.visible = visible;
  if (mode) e.properties = {{"GameMode", room::Value(mode)}};
  return e;
}

// A removal carries the name and the flag and leaves the rest at its defaults, so the list has to
// find the row by name.
room::RoomListEntry Removed(const std::string& name) {
  room::RoomListEntry e;
  e.name = name;
  e.removed = true;
  return e;
}

class RoomList : public testing::Test {
 protected:
  // The app stays current for the whole test, so the tests can call the list directly without
  // opening scopes of their own. The panels are switched on by hand because no tap leads to them
  // here, and rows have to be showing to be tapped.
  RoomList() : scope_(d_.app()) {
    list_ = d_.ncm().gameObject().GetComponent<lobby::RoomListingMenu>();
    d_.menu().planalRooms->SetActive(true);
    d_.menu().menu->SetActive(true);
  }
  void Update(std::vector<room::RoomListEntry> rooms) {
    // The update goes straight to the list's handler, as no server is involved. Reading
    // RowObjects() without the frame that follows would still count destroyed rows.
    list_->OnRoomListUpdate(rooms);
    d_.Frame();  // destroyed rows go at the end of the frame
  }
  // Each row as "name players mode full", in list order.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    // One string per row lets a single comparison cover the number, order and text of the rows; a
    // room with 4 of 10 players reads "A 4/10 Prop Hunt Join lobby".
    for (auto& row : list_->roomlistningItemList)
      out.push_back(row->roomName->text + " " + row->playersInRoom->text + " " +
                    row->gameMode->text + " " + row->roomFulText->text);
    return out;
  }
  // This counts the objects under Content, not the list's entries, so it finds a row that was
  // dropped from the list but never destroyed.
  size_t RowObjects() { return list_->Content->transform().ChildCount(); }

  Device d_;
  // The scope is declared after the device because members are built in order and destroyed in
  // reverse: it needs a live app at both ends.
  engine::App::Scope scope_;
  lobby::RoomListingMenu* list_ = nullptr;
};

TEST_F(RoomList, AnUpdatedRoomKeepsItsOneRow) {
  Update({Room("A", 1, 10)});
  Update({Room("A", 4, 10)});
  EXPECT_EQ(Rows(), std::vector<std::string>{"A 4/10 Prop Hunt Join lobby"});
  // A second object here would mean that the update had added a row instead of changing the one
  // from the first update.
  EXPECT_EQ(RowObjects(), 1u);
  EXPECT_TRUE(d_.Logged("list changed check work"));
  EXPECT_TRUE(d_.Logged("somthing with existing room"));
}

TEST_F(RoomList, AFullRoomIsMarkedHidesTheJoiningPanelAndCannotBeJoined) {
  Update({Room("A", 9, 10, true, "CaptureArea")});
  // The panel is raised by hand to stand for a join in progress; the update from 9 to 10 players
  // must take it down.
  d_.menu().loadingJoinRoom->SetActive(true);
  Update({Room("A", 10, 10, true, "CaptureArea")});
  EXPECT_EQ(Rows(), std::vector<std::string>{"A 10/10 Capture Area Room Full"});
  EXPECT_FALSE(d_.Shown(d_.menu().loadingJoinRoom));
  d_.Tap(&list_->roomlistningItemList[0]->gameObject());
  EXPECT_TRUE(d_.Logged("Room is full"));
  // This has to be checked before the place is freed, because the tap further down logs the same
  // line.
  EXPECT_FALSE(d_.Logged("join room clicked "));

  Update({Room("A", 9, 10, true, "CaptureArea")});
  EXPECT_EQ(Rows(), std::vector<std::string>{"A 9/10 Capture Area Join lobby"});
  d_.Tap(&list_->roomlistningItemList[0]->gameObject());
  EXPECT_TRUE(d_.Logged("join room clicked "));
  // Not connected in this test: the join is refused with its line.
  EXPECT_TRUE(d_.Logged("player not connected, need connection "));
}

TEST_F(RoomList, AnInvisibleRoomLosesItsRowAndComesBackAtTheEnd) {
  Update({Room("A", 1, 10), Room("B", 2, 10)});
  // The room still exists but is no longer visible, which must cost it its row just as a removal
  // does.
  Update({Room("A", 1, 10, false)});
  EXPECT_EQ(Rows(), std::vector<std::string>{"B 2/10 Prop Hunt Join lobby"});
  // A returning room gets a new row at the end and not its old place, so the order turns from A, B
  // into B, A.
  Update({Room("A", 1, 10)});
  const std::vector<std::string> expected = {"B 2/10 Prop Hunt Join lobby",
                                             "A 1/10 Prop Hunt Join lobby"};
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(RowObjects(), 2u);
  // Later rows sit below earlier ones, so each can be tapped on its own.
  EXPECT_GT(engine::ScreenRectOf(list_->roomlistningItemList[0]->gameObject()).min.y,
            engine::ScreenRectOf(list_->roomlistningItemList[1]->gameObject()).max.y - 1);
}

struct NoOpCase {
  const char* what;
  std::vector<room::RoomListEntry> update;
};

// RoomList already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RoomListNoOp : public RoomList, public testing::WithParamInterface<NoOpCase> {};

TEST_P(RoomListNoOp, LeavesTheRowsAsTheyWere) {
  // The row for A gives the update something to damage: a handler that touched the wrong row or
  // cleared the list would show.
  Update({Room("A", 1, 10)});
  Update(GetParam().update);
  EXPECT_EQ(Rows(), std::vector<std::string>{"A 1/10 Prop Hunt Join lobby"}) << GetParam().what;
  EXPECT_EQ(RowObjects(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoomListNoOp,
                         testing::Values(NoOpCase{"removal without a row", {Removed("Z")}},
                                         NoOpCase{"invisible room without a row",
                                                  {Room("Z", 1, 10, false)}},
                                         NoOpCase{"empty update", {}}));

TEST_F(RoomList, RemovalDestroysTheRowAndAnUnknownModeKeepsItsText) {
  // The mode "Other" is not one the list knows; the room must still get its row, with no mode name
  // written into it.
  Update({Room("A", 1, 10), Room("B", 1, 10, true, "Other")});
  EXPECT_EQ(list_->roomlistningItemList[1]->gameMode->text, "");
  Update({Removed("A")});
  EXPECT_EQ(list_->roomlistningItemList.size(), 1u);
  EXPECT_EQ(list_->roomlistningItemList[0]->roomName->text, "B");
  EXPECT_EQ(RowObjects(), 1u);
}

TEST_F(RoomList, ConnectingClearsTheList) {
  Update({Room("A", 1, 10), Room("B", 1, 10)});
  d_.ncm().ConnectToMaster();
  // Connecting empties the list at once, while the row objects go at the end of a frame, so one
  // has to run before they are counted.
  d_.Frame();
  EXPECT_TRUE(list_->roomlistningItemList.empty());
  EXPECT_EQ(RowObjects(), 0u);
}

TEST_F(RoomList, MissingContentIgnoresUpdates) {
  list_->Content = nullptr;
  // The handler is called directly and RowObjects() is not used, since that helper goes through
  // Content, which is null here. The update must still log its line but add nothing.
  list_->OnRoomListUpdate({Room("A", 1, 10)});
  EXPECT_TRUE(list_->roomlistningItemList.empty());
  EXPECT_TRUE(d_.Logged("list changed check work"));
}

// Against a real server: a lobby member's rows follow rooms made by others.
TEST(RoomListOnline, RowsFollowTheLobby) {
  menu_test::MenuNetwork net;
  Device& d = net.Add({});
  // Being in the lobby is enough for the rows to follow along; the room list screen is never
  // opened in this test.
  menu_test::GoOnline(d);
  ASSERT_TRUE(net.Until([&] { return d.client().InLobby(); }));
  lobby::RoomListingMenu& list = *d.ncm().gameObject().GetComponent<lobby::RoomListingMenu>();

  room::Client& host = net.AddRawClient("host");
  ASSERT_TRUE(net.Until([&] { return host.IsConnectedAndReady(); }));
  room::RoomOptions options;
  options.max_players = 2;
  // A property has to be named here to reach the lobby; without it the row could not show "Capture
  // Area".
  options.lobby_properties = {"GameMode"};
  host.CreateRoom("Den", options, {{"GameMode", room::Value("CaptureArea")}});
  ASSERT_TRUE(net.Until([&] { return list.roomlistningItemList.size() == 1; }));
  EXPECT_EQ(list.roomlistningItemList[0]->playersInRoom->text, "1/2");
  EXPECT_EQ(list.roomlistningItemList[0]->gameMode->text, "Capture Area");

  room::Client& guest = net.AddRawClient("guest");
  ASSERT_TRUE(net.Until([&] { return guest.IsConnectedAndReady(); }));
  guest.JoinRoom("Den");
  // The room has two places, so one guest fills it. The row is looked up again on each try, which
  // holds because the room keeps its row while it exists.
  ASSERT_TRUE(
      net.Until([&] { return list.roomlistningItemList[0]->roomFulText->text == "Room Full"; }));
  guest.LeaveRoom();
  ASSERT_TRUE(
      net.Until([&] { return list.roomlistningItemList[0]->roomFulText->text == "Join lobby"; }));
  host.LeaveRoom();  // the room dies with its last player
  ASSERT_TRUE(net.Until([&] { return list.roomlistningItemList.empty(); }));
}

// Back in the lobby after a room, the server lists every room once: rooms that went meanwhile
// lose their rows, and a join by name that fails says so and hides the joining panel.
TEST(RoomListOnline, BackFromARoomTheFullListReplacesTheRows) {
  menu_test::MenuNetwork net;
  Device& d = net.Add({});
  menu_test::GoOnline(d);
  ASSERT_TRUE(net.Until([&] { return d.client().InLobby(); }));
  menu_test::PickGun(d);
  lobby::RoomListingMenu& list = *d.ncm().gameObject().GetComponent<lobby::RoomListingMenu>();

  room::RoomOptions options;
  options.max_players = 4;
  options.lobby_properties = {"GameMode"};
  room::Client& den = net.AddRawClient("den");
  room::Client& hall = net.AddRawClient("hall");
  ASSERT_TRUE(net.Until([&] { return den.IsConnectedAndReady() && hall.IsConnectedAndReady(); }));
  den.CreateRoom("Den", options, {{"GameMode", room::Value("PropHunt")}});
  hall.CreateRoom("Hall", options, {{"GameMode", room::Value("PropHunt")}});
  // Both rows must be there before the device joins, or Den's later absence would prove nothing.
  ASSERT_TRUE(net.Until([&] { return list.roomlistningItemList.size() == 2; }));

  d.Tap("OnlineMenu/ModeSelectionMultiplayer/Rooms");
  d.Tap(&list.roomlistningItemList[1]->gameObject());  // Hall
  ASSERT_TRUE(net.Until([&] { return d.client().InRoom(); }));
  den.LeaveRoom();  // Den goes while the device gets no lobby updates
  // The pause lets the server finish with Den before the device returns, so that Den is missing
  // from the list it then receives.
  net.Advance(0.5);
  d.Tap("LoadingJoinRoom/Cancel");
  ASSERT_TRUE(net.Until([&] { return d.client().InLobby(); }));
  // Being in the lobby and having its list are separate steps, so time is given for the list to
  // arrive.
  net.Advance(0.5);
  // This is an ASSERT because the next line reads the first row.
  ASSERT_EQ(list.roomlistningItemList.size(), 1u);
  EXPECT_EQ(list.roomlistningItemList[0]->roomInfo.name, "Hall");
  EXPECT_EQ(list.Content->transform().ChildCount(), 1u);

  menus::MenuManager& m = d.menu();
  {
    engine::App::Scope scope(d.app());
    // Den no longer has a row to tap, so the join goes by name and the refusal comes from the
    // server: the panel shows at once and is hidden when the answer arrives.
    lobby::NetworkConnectionManager::OnclickConnectToRoom("Den");
  }
  EXPECT_TRUE(d.Shown(m.loadingJoinRoom));
  ASSERT_TRUE(net.Until([&] { return !d.Shown(m.loadingJoinRoom); }));
  EXPECT_TRUE(d.Shown(m.messagePanel));
  EXPECT_EQ(m.messageHeading->text, "Room not joined");
  EXPECT_TRUE(d.Logged("Room join failed : "));
  d.Tap("MessagePanel/Close");
  EXPECT_FALSE(d.Shown(m.messagePanel));
  // A refused join must not cost the device its place in the lobby, or its rows would stop being
  // updated.
  EXPECT_TRUE(d.client().InLobby());
}

}  // namespace

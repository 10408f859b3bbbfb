// Client. Sections:
//   [state]      connection, room, objects
//   [plumbing]   logging, listeners, sending
//   [receive]    transport events and server messages
//   [api]        the public operations, online and offline
#include "platform/room/client.h"

#include <algorithm>
#include <deque>
#include <optional>

#include <fmt/format.h>

namespace room {

namespace {
// How long a closed transport may take to get out what was sent before the close.
constexpr double kClosingSeconds = 3.0;
// Marks events of the game server's link in the inbox (client transports report peer 0).
constexpr PeerId kGameLink = 1;
}  // namespace

// The final return covers a value outside the enum.
const char* ToString(ClientState state) {
  switch (state) {
    case ClientState::Disconnected:
      return "Disconnected";
    case ClientState::Connecting:
      return "Connecting";
    case ClientState::Authenticating:
      return "Authenticating";
    case ClientState::ConnectedToMaster:
      return "ConnectedToMaster";
    case ClientState::Joining:
      return "Joining";
    case ClientState::Joined:
      return "Joined";
    case ClientState::Leaving:
      return "Leaving";
  }
  return "Unknown";
}

// --- [state] -----------------------------------------------------------------------------

struct Client::Impl {
  struct Object {
    NetworkObject info;
    // Shared, so a call can hold them while the handler unbinds or destroys its own view.
    std::shared_ptr<const ViewHandlers> handlers = std::make_shared<const ViewHandlers>();
  };

  Connector connector;
  ClientSettings settings;
  LogSink log;
  // Not owned: a listener must be removed before it is destroyed.
  std::vector<ClientListener*> listeners;

  std::unique_ptr<ClientTransport> transport;
  // Transports we closed (the master's, the game server's), each kept and polled until what
  // was sent before the close is out (or for kClosingSeconds at most): destroying one at once
  // would throw that away.
  struct Closing {
    std::unique_ptr<ClientTransport> link;
    // Client time after which the link is destroyed even if data is still waiting.
    double until = 0;
  };
  std::vector<Closing> closing;
  // Set before OnLeftRoom goes out, so a listener can ask for the reason inside the callback.
  DisconnectCause room_left_cause = DisconnectCause::None;
  // The game server's link, from a JoinRedirect until the room is left; the master's link
  // stays open beside it, so leaving returns to the master's lobby at once.
  AddressConnector address_connector;
  std::unique_ptr<ClientTransport> game;
  // Tells the game server's first Welcome, which releases `game_join`, from later messages.
  bool game_welcomed = false;
  Bytes game_join;             // the token and the join, sent when the game server welcomes us
  CreateRoomMsg pending_create;  // what a create asked for, to repeat on the game server
  ClientState state = ClientState::Disconnected;
  bool offline = false;
  bool in_lobby = false;
  // The largest time given to Service; all timeouts here are measured on it.
  double now = 0;
  double connect_started = 0;
  double join_started = 0;
  // The operation the game asked for, which decides the callback that reports a failure.
  MessageType join_op = MessageType::JoinRoom;
  // A join that timed out: its answers are dropped until the leave sent after it is answered.
  bool abandoned_join = false;
  double next_serialize = 0;
  std::string region;
  uint64_t rejections = 0;

  std::optional<RoomInfo> room;
  int32_t local_actor = 0;
  // A std::map, so a pointer to one object's info stays valid while others come and go.
  std::map<int32_t, Object> objects;
  int32_t view_counter = 0;  // never reset, so a view id is never reused by this client

  std::function<void(const NetworkObject&)> spawner, despawner;
  std::function<void(const std::string&)> scene_loader;
  // The scene last handed to the loader; it keeps the same scene from being loaded twice.
  std::string loaded_scene;

  // Events of both links, in the order they are to be handled. They wait here while the queue is
  // paused.
  std::deque<TransportEvent> inbox;
  std::vector<TransportEvent> polled;
  bool queue_running = true;
  Bytes out;

  // --- [plumbing] ------------------------------------------------------------------------

  template <class... A>
  void Log(LogLevel level, fmt::format_string<A...> f, A&&... a) {
    if (log) log(level, fmt::format(f, std::forward<A>(a)...));
  }

  // Listeners may add or remove listeners (or themselves) from inside a callback.
  template <class F>
  void Notify(F&& f) {
    // Walks a copy, because a callback may change the list, and checks each pointer against the
    // live list before use. A listener removed by an earlier callback is therefore skipped, and
    // one added during the walk first hears the next notification.
    std::vector<ClientListener*> snapshot = listeners;
    for (ClientListener* l : snapshot)
      if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) f(*l);
  }

  // There is one outgoing buffer, and each message overwrites the last. Encode and send with no
  // callback in between, since a callback may send something of its own.
  Bytes& Begin() {
    out.clear();
    return out;
  }

  // Room traffic goes to the game server while there is one.
  ClientTransport* Link() const { return game ? game.get() : transport.get(); }
  // Without a link the message is dropped silently.
  void Send(Channel channel = Channel::Reliable) {
    if (ClientTransport* link = Link()) link->Send(channel, out);
  }

  // Takes the link over. It is destroyed on return if it has drained, and otherwise moves to
  // `closing`, where Service polls it: closed at time 10, it is gone by the first Service at or
  // after 13.
  void Close(std::unique_ptr<ClientTransport> link) {
    if (!link) return;
    link->Disconnect();
    link->Flush();
    if (!link->Drained()) closing.push_back(Closing{std::move(link), now + kClosingSeconds});
  }

  // Harmless without a game link, as Close ignores null. Clearing the stored join keeps an old
  // token from going to a later game server.
  void DropGame() {
    Close(std::move(game));
    game_welcomed = false;
    game_join.clear();
  }

  // The game server's link went, or the game server put us out: the room is lost, but the
  // master's link stays, so the menu can create or join again at once.
  void LoseGame(DisconnectCause cause, ErrorCode join_code = ErrorCode::GameServerLost) {
    Log(LogLevel::Warning, "lost the game server: {}", ToString(cause));
    DropGame();
    // A later game link will carry the same mark, so events left over from this one must go now.
    std::erase_if(inbox, [](const TransportEvent& e) { return e.peer == kGameLink; });
    // The room was not entered yet, so this is reported as a failed join and not as leaving a
    // room.
    if (state == ClientState::Joining) {
      state = ClientState::ConnectedToMaster;
      return NotifyJoinFailed(join_op, join_code,
                              join_code == ErrorCode::ServerFull ? "the game server is full"
                              : cause == DisconnectCause::Kicked ? "kicked by the game server"
                                                                 : "lost the game server");
    }
    if (state != ClientState::Joined && state != ClientState::Leaving) return;
    if (state == ClientState::Joined) room_left_cause = cause;  // else it was asked for
    // The room goes before the state changes and before the listeners hear of it, so they see a
    // client that is already back on the master server.
    ClearRoom();
    state = ClientState::ConnectedToMaster;
    Notify([](ClientListener& l) { l.OnLeftRoom(); });
    // A listener may have started another join or disconnected in OnLeftRoom; the second callback
    // goes out only if the state still fits it.
    if (state == ClientState::ConnectedToMaster)
      Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
  }

  bool Online() const { return !offline; }
  bool Joined() const { return state == ClientState::Joined && room.has_value(); }

  // Returns false so that an operation can log and give up in one statement.
  bool Refuse(std::string_view op, std::string_view why) {
    Log(LogLevel::Error, "{} refused: {}", op, why);
    return false;
  }

  // The pointer leads into the player vector and dies when a player is added or removed, so
  // message handlers copy the player before they notify.
  Player* PlayerOf(int32_t actor) {
    if (!room) return nullptr;
    for (Player& p : room->players)
      if (p.actor == actor) return &p;
    return nullptr;
  }

  // Takes the first object afresh each round, because a despawner may remove others and invalidate
  // an iterator.
  void DespawnAll() {
    while (!objects.empty()) Despawn(objects.begin()->first);
  }

  void Despawn(int32_t view_id) {
    auto it = objects.find(view_id);
    if (it == objects.end()) return;
    // The entry is taken out before the callback, so a despawner that destroys the same view again
    // finds nothing and does not recurse.
    NetworkObject info = std::move(it->second.info);
    objects.erase(it);
    if (despawner) despawner(info);
  }

  void Spawn(NetworkObject info) {
    // Copied first, because `info` is moved from on the next line.
    const int32_t id = info.view_id;
    auto [it, inserted] = objects.emplace(id, Object{std::move(info)});
    // A view id that is already present keeps its object, and the spawner is not called again.
    if (!inserted) return;
    // The object is in the map by now, so the spawner can bind handlers to its view.
    if (spawner) spawner(it->second.info);
  }

  // Leaves the room locally: objects go, the room is forgotten.
  void ClearRoom() {
    // Comes first, while the room and the local actor are still set, so a despawner can read them.
    DespawnAll();
    room.reset();
    local_actor = 0;
    loaded_scene.clear();
    // A room left during a paused scene load would otherwise hold back the messages that follow.
    queue_running = true;
  }

  void MaybeSyncScene() {
    if (!settings.automatically_sync_scene || !room || room->scene.empty()) return;
    if (room->scene == loaded_scene) return;
    // Recorded before the loader runs, so a nested call for the same scene stops at the check
    // above.
    loaded_scene = room->scene;
    Log(LogLevel::Info, "loading the room's scene '{}'", loaded_scene);
    if (scene_loader) scene_loader(loaded_scene);
  }

  void InvokeLocal(int32_t view_id, const std::string& method, const ValueArray& args,
                   int32_t sender) {
    auto it = objects.find(view_id);
    if (it == objects.end()) return;
    // A known view without a handler drops the call with a warning; an unknown view returned
    // silently just before.
    if (!it->second.handlers->remote_call) {
      Log(LogLevel::Warning, "remote call '{}' on view {} has no handler", method, view_id);
      return;
    }
    // The handler may destroy the object; keep what it needs in the call info.
    RemoteCallInfo info{view_id, method, args, sender};
    const auto handlers = it->second.handlers;
    handlers->remote_call(info);
  }

  // --- [receive] -------------------------------------------------------------------------

  void Service(double t) {
    // Time does not run backwards: an earlier value than the last leaves the clock where it was.
    now = std::max(now, t);
    if (!closing.empty()) {
      std::vector<TransportEvent> ignored;
      // Polled only to let the remaining data out; whatever these links still report is thrown
      // away. This part runs in offline mode too, since it comes before that check.
      for (Closing& c : closing) c.link->Poll(ignored);
      std::erase_if(closing, [&](const Closing& c) { return c.link->Drained() || now >= c.until; });
    }
    if (offline) return;
    if (transport) {
      polled.clear();
      transport->Poll(polled);
      // Events are moved to the inbox before any is handled, because a handler may destroy the
      // transport they came from.
      for (TransportEvent& e : polled) inbox.push_back(std::move(e));
    }
    if (game) {
      polled.clear();
      game->Poll(polled);
      for (TransportEvent& e : polled) {
        // Marks the source, so Handle can tell this link's events from the master's.
        e.peer = kGameLink;
        inbox.push_back(std::move(e));
      }
    }
    while (!inbox.empty()) {
      // Tested again for each event, so a callback that pauses the queue stops it before the next
      // message. Connection events at the front are still handled while paused.
      if (!queue_running && inbox.front().kind == TransportEvent::Kind::Received) {
        // Paused for a scene load; a lost connection still comes through at once.
        auto gone = std::find_if(inbox.begin(), inbox.end(), [](const TransportEvent& e) {
          return e.kind == TransportEvent::Kind::Disconnected;
        });
        // Nothing was lost, so the waiting events stay in order for a later Service.
        if (gone == inbox.end()) break;
        if (gone->peer == kGameLink) {
          LoseGame(DisconnectCause::GameServerLost);  // takes the game link's events out
          continue;
        }
        DisconnectCause cause = gone->cause;
        inbox.clear();
        Lost(cause);
        break;
      }
      // Taken off the queue before handling, since Handle may empty the inbox or pause the queue.
      TransportEvent e = std::move(inbox.front());
      inbox.pop_front();
      Handle(e);
    }
    // One limit covers both steps, counted from the connect call. A link that did not open is a
    // failed connect; one that opened but brought no Welcome is a timeout.
    if ((state == ClientState::Connecting || state == ClientState::Authenticating) &&
        now - connect_started > settings.hello_timeout) {
      Log(LogLevel::Error, "no answer from the server in {} s", settings.hello_timeout);
      if (transport) transport->Disconnect();
      Lost(state == ClientState::Connecting ? DisconnectCause::ConnectFailed
                                            : DisconnectCause::Timeout);
    }
    // The limit covers the whole join: a redirect to a game server does not restart the clock.
    if (state == ClientState::Joining && now - join_started > settings.join_timeout) JoinTimedOut();
    // Comes last, so the state sent out reflects the messages just handled.
    SerializeTick();
  }

  // Expects the request already encoded in `out`, and sends it before anything can overwrite it.
  void BeginJoin(MessageType op) {
    Send();
    state = ClientState::Joining;
    join_op = op;
    join_started = now;
  }

  void JoinTimedOut() {
    const std::string why = fmt::format("no answer from the server in {} s", settings.join_timeout);
    Log(LogLevel::Error, "{} timed out: {}", ToString(join_op), why);
    if (game) {
      DropGame();  // the game server lets go of whatever it gave us when we disconnect
    } else {
      // The server may still let us in later, so a leave follows the join. Until that leave is
      // answered, `abandoned_join` makes the join's late results be ignored.
      EncodeLeaveRoom(false, Begin());
      Send();
      abandoned_join = true;
    }
    // Set before the callback, so a listener can try another room at once.
    state = ClientState::ConnectedToMaster;
    NotifyJoinFailed(join_op, ErrorCode::JoinTimeout, why);
  }

  void NotifyJoinFailed(MessageType op, ErrorCode code, const std::string& message) {
    switch (op) {
      case MessageType::CreateRoom:
        return Notify([&](ClientListener& l) { l.OnCreateRoomFailed(code, message); });
      case MessageType::JoinRoom:
        return Notify([&](ClientListener& l) { l.OnJoinRoomFailed(code, message); });
      case MessageType::JoinRandom:
        return Notify([&](ClientListener& l) { l.OnJoinRandomFailed(code, message); });
      // Failures of other operations are logged by the caller and reach no listener.
      default:
        return;
    }
  }

  void HandleGame(TransportEvent& e) {
    if (!game) return;  // what came before we let the game server go
    switch (e.kind) {
      case TransportEvent::Kind::Connected:
        // Sends the region the master confirmed, not the one in the settings.
        EncodeHello(HelloMsg{kProtocolVersion, settings.app_version, region, settings.nickname,
                             settings.user_id},
                    Begin());
        game->Send(Channel::Reliable, out);
        // Flushed at once, so the handshake does not wait for the next SendOutgoingCommands.
        game->Flush();
        return;
      case TransportEvent::Kind::Disconnected:
        Log(LogLevel::Warning, "game server link closed: {}", ToString(e.cause));
        return LoseGame(DisconnectCause::GameServerLost);
      case TransportEvent::Kind::Received:
        if (e.data.empty()) return;
        // Caught here because HandleMessage would take either message for the end of the master
        // connection, while losing a game server costs just the room.
        if (const auto type = static_cast<MessageType>(e.data[0]);
            type == MessageType::Kick || type == MessageType::HelloRejected) {
          Reader r(std::span<const uint8_t>(e.data).subspan(1));
          if (type == MessageType::HelloRejected) {
            HelloRejectedMsg m;
            DecodeHelloRejected(r, m);
            Log(LogLevel::Error, "game server refused the connection: {}", m.message);
            return LoseGame(DisconnectCause::GameServerLost);
          }
          KickMsg m;
          DecodeKick(r, m);
          Log(LogLevel::Error, "kicked by the game server: {}", m.message);
          // Full before the master knew: a join fails as at any full server.
          if (m.reason == KickReason::ServerFull)
            return LoseGame(DisconnectCause::Kicked, ErrorCode::ServerFull);
          return LoseGame(m.reason == KickReason::ServerShutdown ? DisconnectCause::GameServerLost
                                                                 : DisconnectCause::Kicked);
        }
        // The first Welcome answers our hello, and now the stored join may go. HandleMessage would
        // call a Welcome in the Joining state malformed.
        if (!game_welcomed && e.data[0] == static_cast<uint8_t>(MessageType::Welcome)) {
          game_welcomed = true;
          game->Send(Channel::Reliable, game_join);
          game->Flush();
          return;
        }
        // From here on the game server speaks the same messages as the master, so both share one
        // handler.
        return HandleMessage(e.data);
    }
  }

  void OnJoinRedirect(Reader& r) {
    JoinRedirectMsg m;
    // A redirect counts only while a join is pending and no game link is open.
    if (!DecodeJoinRedirect(r, m) || state != ClientState::Joining || game) {
      if (!abandoned_join) Bad(MessageType::JoinRedirect);
      return;
    }
    if (!address_connector) {
      state = ClientState::ConnectedToMaster;
      Log(LogLevel::Error, "the room is on a game server and this client has no way to reach one");
      return NotifyJoinFailed(join_op, ErrorCode::InvalidRequest, "cannot reach the game server");
    }
    // The request repeated for the game server: a create carries the options kept in
    // `pending_create` under the name the master gave, and anything else becomes a join by name.
    // It is wrapped together with the token.
    Bytes inner;
    if (m.operation == MessageType::CreateRoom) {
      pending_create.name = m.room;
      EncodeCreateRoom(pending_create, inner);
    } else {
      EncodeJoinRoom(m.room, inner);
    }
    EncodeJoinWithToken(m.token, inner, game_join);
    in_lobby = false;
    Log(LogLevel::Info, "room '{}' is on game server {}", m.room, m.address);
    // The state stays Joining. The new link's events carry the join on: Connected sends the hello,
    // Welcome sends `game_join`, and JoinedRoom enters the room.
    game = address_connector(m.address);
    if (!game) {
      game_join.clear();
      state = ClientState::ConnectedToMaster;
      Log(LogLevel::Error, "could not open a connection to game server {}", m.address);
      NotifyJoinFailed(join_op, ErrorCode::InvalidRequest, "cannot reach the game server");
    }
  }

  void Handle(TransportEvent& e) {
    if (e.peer == kGameLink) return HandleGame(e);
    switch (e.kind) {
      case TransportEvent::Kind::Connected:
        // In any other state this is a leftover and is ignored.
        if (state != ClientState::Connecting) return;
        state = ClientState::Authenticating;
        EncodeHello(HelloMsg{kProtocolVersion, settings.app_version, settings.region,
                             settings.nickname, settings.user_id},
                    Begin());
        Send();
        transport->Flush();
        return;
      case TransportEvent::Kind::Disconnected:
        // Whatever was still queued belongs to the dead connection.
        inbox.clear();
        return Lost(e.cause);
      case TransportEvent::Kind::Received:
        return HandleMessage(e.data);
    }
  }

  // The connection is gone, for `cause`.
  void Lost(DisconnectCause cause) {
    // A second report of the same loss ends here, so listeners hear OnDisconnected once.
    if (state == ClientState::Disconnected) return;
    Log(LogLevel::Warning, "disconnected: {}", ToString(cause));
    // The links go before the room does, so anything a despawner tries to send finds no link and
    // is dropped.
    transport.reset();
    game.reset();
    game_welcomed = false;
    inbox.clear();
    // Read now, because ClearRoom forgets the room.
    const bool was_in_room = room.has_value();
    if (was_in_room && state != ClientState::Leaving) room_left_cause = cause;
    ClearRoom();
    // Set before the callbacks, so a listener that connects again from inside one is not refused.
    state = ClientState::Disconnected;
    in_lobby = false;
    abandoned_join = false;
    if (was_in_room) Notify([](ClientListener& l) { l.OnLeftRoom(); });
    Notify([&](ClientListener& l) { l.OnDisconnected(cause); });
  }

  void Bad(MessageType type) {
    Log(LogLevel::Error, "malformed {} from the server; ignored", ToString(type));
  }

  // Handles messages from both links in two steps: the first switch takes those about the
  // connection, the lobby and joining, whatever the room state; the second takes room traffic and
  // is reached only while in a room.
  void HandleMessage(std::span<const uint8_t> data) {
    if (data.empty()) return;
    const auto type = static_cast<MessageType>(data[0]);
    // The first byte is the message type; the rest is the body.
    Reader r(data.subspan(1));
    const CodecLimits limits;
    switch (type) {
      case MessageType::Welcome: {
        std::string confirmed(r.Str(kMaxShortString));
        // Valid only as the answer to our hello, so a repeated Welcome is reported as malformed.
        if (!r.ok() || state != ClientState::Authenticating) return Bad(type);
        // The server's answer replaces whatever region was asked for.
        region = std::move(confirmed);
        state = ClientState::ConnectedToMaster;
        Log(LogLevel::Info, "connected to the master server, region {}", region);
        return Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
      }
      case MessageType::HelloRejected: {
        HelloRejectedMsg m;
        DecodeHelloRejected(r, m);
        Log(LogLevel::Error, "server refused the connection: {}", m.message);
        if (transport) transport->Disconnect();
        // A bad region gets its own cause, so the game can tell it from a server that refused for
        // other reasons.
        return Lost(m.code == ErrorCode::InvalidRegion ? DisconnectCause::InvalidRegion
                                                       : DisconnectCause::ConnectFailed);
      }
      case MessageType::Kick: {
        KickMsg m;
        DecodeKick(r, m);
        Log(LogLevel::Error, "kicked by the server: {}", m.message);
        if (transport) transport->Disconnect();
        return Lost(m.reason == KickReason::ServerShutdown ? DisconnectCause::ServerRequest
                                                           : DisconnectCause::Kicked);
      }
      case MessageType::JoinRedirect:
        return OnJoinRedirect(r);
      case MessageType::JoinedLobby:
        in_lobby = true;
        return Notify([](ClientListener& l) { l.OnJoinedLobby(); });
      case MessageType::LeftLobby:
        in_lobby = false;
        return Notify([](ClientListener& l) { l.OnLeftLobby(); });
      case MessageType::RoomList: {
        RoomListMsg m;
        if (!DecodeRoomList(r, limits, m)) return Bad(type);
        // A list that was on its way when we left the lobby is dropped.
        if (!in_lobby) return;
        return Notify([&](ClientListener& l) { l.OnRoomListUpdate(m.rooms); });
      }
      case MessageType::JoinedRoom:
        if (abandoned_join) return;  // the leave sent after it takes us out again
        return OnJoinedRoom(r, limits);
      case MessageType::OperationFailed: {
        OperationFailedMsg m;
        if (!DecodeOperationFailed(r, m)) return Bad(type);
        Log(LogLevel::Warning, "{} failed: {} ({})", ToString(m.operation), m.message,
            static_cast<int>(m.code));
        if (abandoned_join) return;  // already reported as timed out
        // A failure of something other than a join leaves the state alone.
        if (state == ClientState::Joining) state = ClientState::ConnectedToMaster;
        if (game) {
          // The game server refused: back to the master, reported as what the game asked for.
          DropGame();
          // Uses `join_op`, since the game server knows the request in another form: a random join
          // was repeated as a join by name, yet must end in OnJoinRandomFailed.
          return NotifyJoinFailed(join_op, m.code, m.message);
        }
        return NotifyJoinFailed(m.operation, m.code, m.message);
      }
      case MessageType::LeftRoom:
        // The answer to the leave sent after a timed-out join. The game was told of the failure
        // then, so no callback follows.
        if (abandoned_join) {
          abandoned_join = false;
          return;
        }
        if (state != ClientState::Leaving) return;
        DropGame();  // the master's link is still open: back in its lobby's reach at once
        // The room itself was cleared when LeaveRoom was called; the callbacks waited for this
        // answer.
        state = ClientState::ConnectedToMaster;
        Notify([](ClientListener& l) { l.OnLeftRoom(); });
        // Back on the master server, as after connecting.
        if (state == ClientState::ConnectedToMaster)
          Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
        return;
      case MessageType::Error: {
        ErrorMsg m;
        if (!DecodeError(r, m)) return Bad(type);
        // Counted for ServerRejections; the refused request gets no callback here.
        ++rejections;
        Log(LogLevel::Warning, "server refused {}: {}: {}", ToString(m.request), ToString(m.reason),
            m.message);
        // The join never got us in, so the leave after it found no room.
        if (m.request == MessageType::LeaveRoom) abandoned_join = false;
        return;
      }
      default:
        break;
    }
    if (!Joined()) return;  // room traffic for a room we left or have not entered
    switch (type) {
      case MessageType::ActorJoined: {
        ActorInfo a;
        if (!DecodeActorInfo(r, a) || !r.AtEnd()) return Bad(type);
        // An actor already in the list is ignored, so nobody appears twice.
        if (PlayerOf(a.actor)) return;
        room->players.push_back(Player{a.actor, a.nickname, a.user_id, false});
        // A copy, because a callback may leave the room and destroy the list.
        Player p = room->players.back();
        return Notify([&](ClientListener& l) { l.OnPlayerEnteredRoom(p); });
      }
      case MessageType::ActorLeft: {
        int32_t actor = r.I32();
        if (!r.ok()) return Bad(type);
        auto it = std::find_if(room->players.begin(), room->players.end(),
                               [&](const Player& p) { return p.actor == actor; });
        if (it == room->players.end()) return;
        Player p = *it;
        // Removed before the callback, so listeners see the room without the player. Objects the
        // player owned are not touched here; they go when a Destroyed message names them.
        room->players.erase(it);
        return Notify([&](ClientListener& l) { l.OnPlayerLeftRoom(p); });
      }
      case MessageType::MasterChanged: {
        int32_t actor = r.I32();
        const Player* p = PlayerOf(actor);
        // The new master must be a known player, so `room->master` is not set to an actor missing
        // from the list.
        if (!r.ok() || !p) return Bad(type);
        room->master = actor;
        Player copy = *p;
        Log(LogLevel::Info, "master client is now actor {}", actor);
        return Notify([&](ClientListener& l) { l.OnMasterClientSwitched(copy); });
      }
      case MessageType::RoomPropertiesChanged: {
        RoomPropertiesChangedMsg m;
        if (!DecodeRoomPropertiesChanged(r, limits, m)) return Bad(type);
        MergeProperties(room->properties, m.changes);
        // Listeners get just the changes; the merged result is in the current room by then.
        return Notify([&](ClientListener& l) { l.OnRoomPropertiesUpdate(m.changes); });
      }
      case MessageType::NicknameChanged: {
        NicknameChangedMsg m;
        if (!DecodeNicknameChanged(r, m)) return Bad(type);
        Player* p = PlayerOf(m.actor);
        if (!p) return;
        p->nickname = m.nickname;
        Player copy = *p;
        return Notify([&](ClientListener& l) { l.OnPlayerNicknameChanged(copy); });
      }
      case MessageType::EventRelay: {
        EventRelayView v;
        if (!DecodeEventRelay(r, limits, v)) return Bad(type);
        // The envelope and the payload are decoded separately, and a failure in either drops the
        // event before listeners see it.
        auto payload = Decode(v.payload, limits);
        if (!payload) return Bad(type);
        EventData e{v.code, std::move(*payload), v.sender};
        return Notify([&](ClientListener& l) { l.OnEvent(e); });
      }
      case MessageType::Instantiated: {
        InstantiatedView v;
        if (!DecodeInstantiated(r, limits, v)) return Bad(type);
        auto data = Decode(v.data, limits);
        if (!data) return Bad(type);
        // The last value marks the object as ours when the owner is the local actor. A view
        // already present is left as it is, see Spawn.
        return Spawn(NetworkObject{v.view_id, v.owner, std::string(v.template_name), v.position,
                                   v.rotation, std::move(*data), v.owner == local_actor});
      }
      case MessageType::Destroyed: {
        std::vector<int32_t> ids;
        if (!DecodeViewIds(r, ids)) return Bad(type);
        for (int32_t id : ids) Despawn(id);
        return;
      }
      case MessageType::RemoteCallRelay: {
        RemoteCallRelayView v;
        if (!DecodeRemoteCallRelay(r, limits, v)) return Bad(type);
        auto args = Decode(v.args, limits);
        // Null stands for a call without arguments; any other value that is not an array is
        // malformed.
        if (!args || !(args->IsNull() || args->Is<ValueArray>())) return Bad(type);
        ValueArray list =
            args->Is<ValueArray>() ? std::move(*args->If<ValueArray>()) : ValueArray{};
        if (!objects.count(v.view_id)) {
          Log(LogLevel::Warning, "remote call '{}' for unknown view {}", v.method, v.view_id);
          return;
        }
        return InvokeLocal(v.view_id, std::string(v.method), list, v.sender);
      }
      case MessageType::SerializeRelay: {
        int32_t sender = 0;
        std::vector<SerializeEntryView> entries;
        if (!DecodeSerializeRelay(r, limits, sender, entries)) return Bad(type);
        for (const SerializeEntryView& entry : entries) {
          // Looked up for each entry, since the handler of an earlier one may have destroyed this
          // object.
          auto it = objects.find(entry.view_id);
          // State is taken only from the object's owner. An entry that does not fit is skipped and
          // the others still apply.
          if (it == objects.end() || it->second.info.owner != sender) continue;
          if (!it->second.handlers->serialize) continue;
          auto values = Decode(entry.values, limits);
          // A bad value costs its own entry, not the whole message.
          if (!values || !values->Is<ValueArray>()) continue;
          SerializationStream stream;
          // Turns the stream round: the same handler that writes our objects' state now reads the
          // sender's.
          stream.writing_ = false;
          stream.values_ = std::move(*values->If<ValueArray>());
          stream.sender_ = sender;
          // Holds the handlers alive if the call unbinds or destroys its own view.
          const auto handlers = it->second.handlers;
          handlers->serialize(stream);
        }
        return;
      }
      case MessageType::RoomFlagsChanged: {
        RoomFlagsMsg m;
        if (!DecodeRoomFlags(r, m)) return Bad(type);
        // Updates the room silently; no listener is called for these flags.
        room->options.open = m.open;
        room->options.visible = m.visible;
        return;
      }
      case MessageType::SceneChanged: {
        SceneChangedMsg m;
        if (!DecodeSceneChanged(r, m)) return Bad(type);
        room->scene = m.scene;
        // Loads nothing when the scene was already loaded here, or when scene syncing is off.
        return MaybeSyncScene();
      }
      default:
        Log(LogLevel::Warning, "unexpected {} from the server", ToString(type));
        return;
    }
  }

  void OnJoinedRoom(Reader& r, const CodecLimits& limits) {
    JoinedRoomMsg m;
    // A malformed answer leaves the state at Joining, so the join timeout reports the failure.
    if (!DecodeJoinedRoom(r, limits, m)) return Bad(MessageType::JoinedRoom);
    // Answers that come when no join is pending are dropped.
    if (state != ClientState::Joining) return;
    RoomInfo info;
    info.name = m.name;
    info.options = m.options;
    info.properties = std::move(m.properties);
    info.master = m.master_actor;
    info.scene = m.scene;
    for (ActorInfo& a : m.actors)
      info.players.push_back(
          Player{a.actor, std::move(a.nickname), std::move(a.user_id), a.actor == m.local_actor});
    EnterRoom(std::move(info), m.local_actor, m.created);
  }

  // The common way into a room for the server's answer and for offline rooms. The room, actor and
  // state are all set before the first callback.
  void EnterRoom(RoomInfo info, int32_t actor, bool created) {
    room = std::move(info);
    local_actor = actor;
    state = ClientState::Joined;
    in_lobby = false;
    // Makes the first serialization due at once.
    next_serialize = now;
    Log(LogLevel::Info, "{} room '{}' as actor {}", created ? "created" : "joined", room->name,
        actor);
    if (created) Notify([](ClientListener& l) { l.OnCreatedRoom(); });
    // OnCreatedRoom may have left the room again, in which case OnJoinedRoom must not follow.
    if (Joined()) Notify([](ClientListener& l) { l.OnJoinedRoom(); });
    // After the callbacks, so a listener hears of the room before its scene starts to load.
    MaybeSyncScene();
  }

  // Changes the flags marked as set and leaves the others alone. Online the local room keeps its
  // old values until the server answers with RoomFlagsChanged.
  bool SetFlags(const RoomFlagsMsg& flags, std::string_view op) {
    if (!Joined()) return Refuse(op, "not in a room");
    if (room->master != local_actor) return Refuse(op, "only the master client");
    if (offline) {
      if (flags.set_open) room->options.open = flags.open;
      if (flags.set_visible) room->options.visible = flags.visible;
      return true;
    }
    EncodeRoomFlags(MessageType::SetRoomFlags, flags, Begin());
    Send();
    return true;
  }

  void SerializeTick() {
    if (!Joined() || offline || settings.serialization_rate <= 0 || !transport) return;
    if (now < next_serialize) return;
    const double period = 1.0 / settings.serialization_rate;
    // At a rate of 10 with a tick due at 5.0, a stall until 5.3 makes the next one due at 5.3, so
    // the missed ticks are not made up one by one.
    next_serialize = std::max(next_serialize + period, now);  // no burst after a stall
    std::vector<std::pair<int32_t, Value>> entries;
    size_t bytes = 0;
    // Sends what has been gathered and starts a new message. The unreliable channel suits it, as a
    // later tick carries newer state.
    auto flush = [&] {
      if (entries.empty()) return;
      EncodeSerialize(entries, Begin());
      Send(Channel::Unreliable);
      entries.clear();
      bytes = 0;
    };
    // The ids are gathered first because a handler may create or destroy objects, which could
    // break a loop over the map itself.
    std::vector<int32_t> mine;
    for (auto& [id, obj] : objects)
      if (obj.info.owner == local_actor && obj.handlers->serialize) mine.push_back(id);
    for (int32_t id : mine) {
      auto it = objects.find(id);
      // An earlier handler may have destroyed this one.
      if (it == objects.end()) continue;
      SerializationStream stream;
      stream.sender_ = local_actor;
      const auto handlers = it->second.handlers;
      handlers->serialize(stream);
      // A handler that writes nothing keeps its object out of the message.
      if (stream.Count() == 0) continue;
      Value values(std::move(stream.values_));
      // Checked before sending so that one object's bad values do not spoil the message it shares
      // with others.
      if (CheckLimits(values) != CodecError::None) {
        Log(LogLevel::Error, "serialization of view {} breaks the codec limits; not sent", id);
        continue;
      }
      size_t size = EncodedSize(values) + 4;
      // Too large even for a message of its own, so flushing would not help.
      if (size + 16 > kMaxMessageSize) {
        Log(LogLevel::Error, "serialization of view {} too large; not sent", id);
        continue;
      }
      // Sends the batch before an entry that would take it past the size or entry limit, so one
      // tick may need several messages but no entry is split.
      if (bytes + size + 16 > kMaxMessageSize || entries.size() == kMaxSerializeEntries) flush();
      bytes += size;
      entries.emplace_back(id, std::move(values));
    }
    flush();
  }
};

// --- [api] -------------------------------------------------------------------------------

Client::Client(Connector connector) : impl_(std::make_unique<Impl>()) {
  impl_->connector = std::move(connector);
}

Client::~Client() {
  // Just disconnects: listeners are not told, the despawner is not run, and unsent data is not
  // waited for.
  if (impl_->game) impl_->game->Disconnect();
  if (impl_->transport) impl_->transport->Disconnect();
}

ClientSettings& Client::Settings() {
  return impl_->settings;
}
void Client::SetConnector(Connector connector) {
  // Used at the next connect; an open connection stays as it is.
  impl_->connector = std::move(connector);
}
void Client::SetAddressConnector(AddressConnector connector) {
  // Without one, a join that the master redirects to a game server fails.
  impl_->address_connector = std::move(connector);
}
void Client::SetLogSink(LogSink sink) {
  impl_->log = std::move(sink);
}

void Client::AddListener(ClientListener* listener) {
  auto& l = impl_->listeners;
  // Adding a listener twice has no effect, so each is called once per event.
  if (std::find(l.begin(), l.end(), listener) == l.end()) l.push_back(listener);
}

void Client::RemoveListener(ClientListener* listener) {
  auto& l = impl_->listeners;
  l.erase(std::remove(l.begin(), l.end(), listener), l.end());
}

void Client::Service(double now) {
  impl_->Service(now);
}

void Client::SendOutgoingCommands() {
  // Both links, since the master's stays open while we are on a game server.
  if (impl_->game) impl_->game->Flush();
  if (impl_->transport) impl_->transport->Flush();
}

void Client::SetMessageQueueRunning(bool running) {
  // While paused, received messages pile up in the inbox and are handled in order after the
  // restart. Leaving the room lifts the pause.
  impl_->queue_running = running;
}
bool Client::IsMessageQueueRunning() const {
  return impl_->queue_running;
}

bool Client::ConnectUsingSettings() {
  Impl& m = *impl_;
  if (m.offline) return m.Refuse("connect", "in offline mode");
  if (m.state != ClientState::Disconnected) return m.Refuse("connect", "already connected");
  if (!m.connector) return m.Refuse("connect", "no connector");
  const ClientSettings& cs = m.settings;
  // Checked before a link is opened, because these strings go into the hello.
  if (cs.app_version.size() > kMaxShortString || cs.region.size() > kMaxShortString ||
      cs.nickname.size() > kMaxShortString || cs.user_id.size() > kMaxUserIdLength)
    return m.Refuse("connect", "app version, region, nickname or user id too long");
  m.transport = m.connector();
  // The timeout counts from the time of the last Service call.
  m.connect_started = m.now;
  // Set before the check for a missing transport: Lost does nothing in the Disconnected state, and
  // the failure would then reach no listener.
  m.state = ClientState::Connecting;
  m.inbox.clear();
  if (!m.transport) {
    m.Log(LogLevel::Error, "could not open a connection");
    m.Lost(DisconnectCause::ConnectFailed);
    return false;
  }
  m.Log(LogLevel::Info, "connecting (region '{}', version '{}')", m.settings.region,
        m.settings.app_version);
  // True means the attempt has begun; the outcome comes through the listeners.
  return true;
}

void Client::Disconnect() {
  Impl& m = *impl_;
  if (m.offline) {
    const bool was_in_room = m.room.has_value();
    if (was_in_room) m.room_left_cause = DisconnectCause::ClientRequest;
    // Offline there is no link to close, so the room and the state are reset here without Lost.
    m.ClearRoom();
    m.offline = false;
    m.state = ClientState::Disconnected;
    m.in_lobby = false;
    if (was_in_room) m.Notify([](ClientListener& l) { l.OnLeftRoom(); });
    m.Notify([](ClientListener& l) { l.OnDisconnected(DisconnectCause::ClientRequest); });
    return;
  }
  if (m.state == ClientState::Disconnected) return;
  // Both links go the same way: what was sent on them before this still gets out.
  m.DropGame();
  // Must come before Lost, which would destroy the transport together with its unsent data.
  m.Close(std::move(m.transport));
  m.Lost(DisconnectCause::ClientRequest);
}

void Client::SetOfflineMode(bool offline) {
  Impl& m = *impl_;
  if (offline == m.offline) return;
  if (offline) {
    // Only a disconnected client can go offline, so no link is left open behind the offline state.
    if (m.state != ClientState::Disconnected) {
      m.Refuse("offline mode", "disconnect first");
      return;
    }
    m.offline = true;
    // Offline mode poses as a connected master server, so the game can create rooms by its usual
    // path.
    m.state = ClientState::ConnectedToMaster;
    m.Log(LogLevel::Info, "offline mode on");
    m.Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
  } else {
    // Switching it off despawns the objects but sends no OnLeftRoom or OnDisconnected.
    m.ClearRoom();
    m.offline = false;
    m.in_lobby = false;
    m.state = ClientState::Disconnected;
    m.Log(LogLevel::Info, "offline mode off");
  }
}

bool Client::OfflineMode() const {
  return impl_->offline;
}
ClientState Client::State() const {
  return impl_->state;
}
bool Client::IsConnected() const {
  // Relies on the order of the enum: states from ConnectedToMaster onwards count, joining and
  // leaving among them.
  return impl_->offline || impl_->state >= ClientState::ConnectedToMaster;
}
bool Client::IsConnectedAndReady() const {
  // Excludes the states in which an answer is still awaited.
  return impl_->state == ClientState::ConnectedToMaster || impl_->state == ClientState::Joined;
}
bool Client::InLobby() const {
  return impl_->in_lobby;
}
bool Client::InRoom() const {
  return impl_->Joined();
}
double Client::RoundTripSeconds() const {
  // The game server's link while there is one, else the master's; -1 without either.
  return impl_->Link() ? impl_->Link()->RoundTripSeconds() : -1;
}
const std::string& Client::Region() const {
  return impl_->region;
}

bool Client::JoinLobby() {
  Impl& m = *impl_;
  if (m.state != ClientState::ConnectedToMaster) return m.Refuse("join lobby", "not on master");
  if (m.offline) {
    m.in_lobby = true;
    m.Notify([](ClientListener& l) { l.OnJoinedLobby(); });
    return true;
  }
  // Online, true means the request went out; `in_lobby` changes when JoinedLobby arrives.
  EncodeEmpty(MessageType::JoinLobby, m.Begin());
  m.Send();
  return true;
}

bool Client::LeaveLobby() {
  Impl& m = *impl_;
  // `in_lobby` holds until the server confirms, so a second call before that sends a second
  // request.
  if (!m.in_lobby) return m.Refuse("leave lobby", "not in the lobby");
  if (m.offline) {
    m.in_lobby = false;
    m.Notify([](ClientListener& l) { l.OnLeftLobby(); });
    return true;
  }
  EncodeEmpty(MessageType::LeaveLobby, m.Begin());
  m.Send();
  return true;
}

namespace {

// Checks the limits before anything is sent or stored; `why` is written only on failure.
bool ValidProperties(const PropertyList& props, std::string& why) {
  if (props.size() > kMaxProperties) {
    why = "too many properties";
    return false;
  }
  for (const auto& [k, v] : props) {
    if (k.size() > kMaxShortString) {
      why = fmt::format("property key '{}' too long", k);
      return false;
    }
    if (CodecError e = CheckLimits(v); e != CodecError::None) {
      why = fmt::format("property '{}': {}", k, ToString(e));
      return false;
    }
  }
  return true;
}

}  // namespace

bool Client::CreateRoom(const std::string& name, const RoomOptions& options,
                        const PropertyList& properties) {
  Impl& m = *impl_;
  if (m.state == ClientState::Joined || m.state == ClientState::Joining)
    return m.Refuse("create room", "already in a room or joining one");
  if (m.state != ClientState::ConnectedToMaster) return m.Refuse("create room", "not connected");
  std::string why;
  if (name.size() > kMaxNameLength) return m.Refuse("create room", "name too long");
  if (!ValidProperties(properties, why)) return m.Refuse("create room", why);
  if (options.lobby_properties.size() > kMaxProperties)
    return m.Refuse("create room", "too many lobby properties");
  if (m.offline) {
    // The offline room has a single player, actor 1, who is also its master. The callbacks run
    // inside this call, before it returns.
    RoomInfo info;
    info.name = name;
    info.options = options;
    info.properties = properties;
    info.master = 1;
    info.players.push_back(Player{1, m.settings.nickname, m.settings.user_id, true});
    m.EnterRoom(std::move(info), 1, true);
    return true;
  }
  // Kept because a redirect may require the same create to be repeated on a game server.
  m.pending_create = CreateRoomMsg{name, options, properties};
  EncodeCreateRoom(m.pending_create, m.Begin());
  m.BeginJoin(MessageType::CreateRoom);
  return true;
}

bool Client::JoinRoom(const std::string& name) {
  Impl& m = *impl_;
  if (m.state == ClientState::Joined || m.state == ClientState::Joining)
    return m.Refuse("join room", "already in a room or joining one");
  if (m.state != ClientState::ConnectedToMaster) return m.Refuse("join room", "not connected");
  if (name.size() > kMaxNameLength) return m.Refuse("join room", "name too long");
  if (m.offline) {
    // No other room exists offline, so joining makes one of that name, and OnCreatedRoom is called
    // as well as OnJoinedRoom.
    RoomOptions options;
    options.max_players = 1;
    return CreateRoom(name, options);
  }
  EncodeJoinRoom(name, m.Begin());
  m.BeginJoin(MessageType::JoinRoom);
  return true;
}

bool Client::JoinRandomRoom(const PropertyList& expected, uint8_t max_players) {
  Impl& m = *impl_;
  if (m.state == ClientState::Joined || m.state == ClientState::Joining)
    return m.Refuse("join random room", "already in a room or joining one");
  if (m.state != ClientState::ConnectedToMaster)
    return m.Refuse("join random room", "not connected");
  std::string why;
  if (!ValidProperties(expected, why)) return m.Refuse("join random room", why);
  if (m.offline) {
    // Offline the expected properties and `max_players` play no part; a new room with an empty
    // name is made.
    RoomOptions options;
    options.max_players = 1;
    return CreateRoom("", options);
  }
  EncodeJoinRandom(JoinRandomMsg{expected, max_players}, m.Begin());
  m.BeginJoin(MessageType::JoinRandom);
  return true;
}

bool Client::LeaveRoom(bool become_inactive) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("leave room", "not in a room");
  m.Log(LogLevel::Info, "leaving room '{}'", m.room->name);
  // Set before the room is cleared, as the name logged above had to be read before it too.
  m.room_left_cause = DisconnectCause::ClientRequest;
  // The objects go at once, without waiting for the server. It also comes before the encoding
  // below, because a despawner may send and so overwrite the outgoing buffer.
  m.ClearRoom();
  if (m.offline) {
    m.state = ClientState::ConnectedToMaster;
    m.Notify([](ClientListener& l) { l.OnLeftRoom(); });
    if (m.state == ClientState::ConnectedToMaster)
      m.Notify([](ClientListener& l) { l.OnConnectedToMaster(); });
    return true;
  }
  EncodeLeaveRoom(become_inactive, m.Begin());
  m.Send();
  // Online, OnLeftRoom waits for the server's LeftRoom; until then other room operations are
  // refused.
  m.state = ClientState::Leaving;
  return true;
}

const RoomInfo* Client::CurrentRoom() const {
  // The pointer is good only while the client stays in the room.
  return impl_->Joined() ? &*impl_->room : nullptr;
}

bool Client::SetRoomProperties(const PropertyList& changes) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("set room properties", "not in a room");
  if (m.room->master != m.local_actor)
    return m.Refuse("set room properties", "only the master client");
  std::string why;
  if (!ValidProperties(changes, why)) return m.Refuse("set room properties", why);
  if (m.offline) {
    MergeProperties(m.room->properties, changes);
    m.Notify([&](ClientListener& l) { l.OnRoomPropertiesUpdate(changes); });
    return true;
  }
  // The local properties stay as they are until the server sends the change back, and listeners
  // hear of it then.
  EncodeSetRoomProperties(changes, m.Begin());
  m.Send();
  return true;
}

bool Client::SetRoomOpen(bool open) {
  // The second pair is off, so the visibility stays as it is.
  return impl_->SetFlags(RoomFlagsMsg{true, open, false, false}, "set room open");
}

bool Client::SetRoomVisible(bool visible) {
  return impl_->SetFlags(RoomFlagsMsg{false, false, true, visible}, "set room visible");
}

int32_t Client::LocalActor() const {
  // 0 stands for no actor outside a room.
  return impl_->Joined() ? impl_->local_actor : 0;
}
const Player* Client::LocalPlayer() const {
  return impl_->Joined() ? impl_->PlayerOf(impl_->local_actor) : nullptr;
}
const Player* Client::FindPlayer(int32_t actor) const {
  // Points into the player list, so it must not be kept across Service, which may change the list.
  return impl_->PlayerOf(actor);
}
int32_t Client::MasterClient() const {
  return impl_->Joined() ? impl_->room->master : 0;
}
bool Client::IsMasterClient() const {
  return impl_->Joined() && impl_->room->master == impl_->local_actor;
}

bool Client::SetMasterClient(int32_t actor) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("set master client", "not in a room");
  if (!IsMasterClient()) return m.Refuse("set master client", "only the master client hands over");
  if (!m.PlayerOf(actor)) return m.Refuse("set master client", fmt::format("no actor {}", actor));
  // Handing over to oneself succeeds without a message. Offline each valid call ends here, as the
  // one player is the master.
  if (actor == m.room->master) return true;
  // The master changes locally when the server's MasterChanged comes back.
  EncodeActorMessage(MessageType::SetMaster, actor, m.Begin());
  m.Send();
  return true;
}

const std::string& Client::Nickname() const {
  return impl_->settings.nickname;
}

void Client::SetNickname(const std::string& nickname) {
  Impl& m = *impl_;
  // Cut to the limit and not refused, since this method has no result to report a failure with.
  m.settings.nickname = nickname.substr(0, kMaxShortString);
  // Our own entry changes at once and without a callback.
  if (Player* p = m.PlayerOf(m.local_actor)) p->nickname = m.settings.nickname;
  // Before that state the name travels in the hello, so no message is needed.
  if (!m.offline && m.state >= ClientState::ConnectedToMaster) {
    EncodeString(MessageType::SetNickname, m.settings.nickname, m.Begin());
    m.Send();
  }
}

bool Client::RaiseEvent(uint8_t code, const Value& payload, Receivers receivers) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("raise event", "not in a room");
  if (code >= kFirstServiceEventCode)
    return m.Refuse("raise event", fmt::format("code {} belongs to the service", code));
  if (CodecError e = CheckLimits(payload); e != CodecError::None)
    return m.Refuse("raise event", ToString(e));
  if (m.offline) {
    // There is nobody else offline, so the event counts as delivered.
    if (receivers == Receivers::Others) return true;
    EventData e{code, payload, m.local_actor};
    m.Notify([&](ClientListener& l) { l.OnEvent(e); });
    return true;
  }
  if (EncodedSize(payload) + 8 > kMaxMessageSize) return m.Refuse("raise event", "too large");
  // Nothing is delivered here online, even when the caller is among the receivers: listeners hear
  // an event when the server relays it.
  EncodeRaiseEvent(code, receivers, payload, m.Begin());
  m.Send();
  return true;
}

void Client::SetSpawner(std::function<void(const NetworkObject&)> spawner) {
  impl_->spawner = std::move(spawner);
}
void Client::SetDespawner(std::function<void(const NetworkObject&)> despawner) {
  impl_->despawner = std::move(despawner);
}

int32_t Client::Instantiate(const std::string& template_name, const engine::Vector3& position,
                            const engine::Quaternion& rotation, const Value& data) {
  Impl& m = *impl_;
  // Refuse yields false; the comma turns the result into 0, which means that no view was made.
  if (!m.Joined()) return m.Refuse("instantiate", "not in a room"), 0;
  if (template_name.empty() || template_name.size() > kMaxNameLength)
    return m.Refuse("instantiate", "bad template name"), 0;
  if (CodecError e = CheckLimits(data); e != CodecError::None)
    return m.Refuse("instantiate", ToString(e)), 0;
  // Keeps the counter below the stride, so one actor's ids cannot run into the next actor's range.
  if (m.view_counter + 1 >= kViewIdStride) return m.Refuse("instantiate", "out of view ids"), 0;
  // With a stride of 1000, say, the fifth object of actor 3 gets 3005. The server need not be
  // asked for an id, so the object can appear at once.
  const int32_t view_id = m.local_actor * kViewIdStride + ++m.view_counter;
  if (!m.offline) {
    // Sent before the spawner runs, so calls the new object makes as it starts follow it.
    EncodeInstantiate(view_id, template_name, position, rotation, data, m.Begin());
    m.Send();
  }
  // The spawner runs inside this call, before the caller has the id.
  m.Spawn(NetworkObject{view_id, m.local_actor, template_name, position, rotation, data, true});
  return view_id;
}

bool Client::Destroy(int32_t view_id) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("destroy", "not in a room");
  auto it = m.objects.find(view_id);
  if (it == m.objects.end()) return m.Refuse("destroy", fmt::format("no view {}", view_id));
  // The owner may destroy its own objects, the master client any.
  if (it->second.info.owner != m.local_actor && !IsMasterClient())
    return m.Refuse("destroy",
                    fmt::format("view {} is actor {}'s", view_id, it->second.info.owner));
  if (!m.offline) {
    EncodeViewIds(MessageType::Destroy, std::span<const int32_t>(&view_id, 1), m.Begin());
    m.Send();
  }
  // Done without waiting for the server. If the server names the view again, Despawn finds nothing
  // and returns.
  m.Despawn(view_id);
  return true;
}

bool Client::DestroyAll() {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("destroy all", "not in a room");
  if (!IsMasterClient()) return m.Refuse("destroy all", "only the master client");
  if (!m.offline) {
    EncodeEmpty(MessageType::DestroyAll, m.Begin());
    m.Send();
  }
  // Removes the objects of other players here too, not just our own.
  m.DespawnAll();
  return true;
}

const NetworkObject* Client::FindObject(int32_t view_id) const {
  auto it = impl_->objects.find(view_id);
  // The pointer holds until that object is removed.
  return it == impl_->objects.end() ? nullptr : &it->second.info;
}

std::vector<int32_t> Client::ObjectIds() const {
  // A copy in ascending order, so the caller may destroy objects while going through it.
  std::vector<int32_t> ids;
  for (const auto& [id, obj] : impl_->objects) ids.push_back(id);
  return ids;
}

void Client::ForgetObject(int32_t view_id) {
  // Drops the entry without calling the despawner and without telling the server.
  impl_->objects.erase(view_id);
}

void Client::BindView(int32_t view_id, ViewHandlers handlers) {
  auto it = impl_->objects.find(view_id);
  if (it == impl_->objects.end()) {
    impl_->Log(LogLevel::Warning, "bind of unknown view {}", view_id);
    return;
  }
  // Puts a new set in place and leaves the old one unchanged, so a call still running on it can
  // finish.
  it->second.handlers = std::make_shared<const ViewHandlers>(std::move(handlers));
}

void Client::UnbindView(int32_t view_id) {
  auto it = impl_->objects.find(view_id);
  // An empty set, not null, so the handlers can be tested without a null check.
  if (it != impl_->objects.end()) it->second.handlers = std::make_shared<const ViewHandlers>();
}

bool Client::RemoteCall(int32_t view_id, const std::string& method, RpcTarget target,
                        ValueArray args) {
  Impl& m = *impl_;
  if (!m.Joined()) return m.Refuse("remote call", "not in a room");
  if (!m.objects.count(view_id))
    return m.Refuse("remote call", fmt::format("'{}' on unknown view {}", method, view_id));
  if (method.empty() || method.size() > kMaxShortString)
    return m.Refuse("remote call", "bad method name");
  Value list(std::move(args));
  if (CodecError e = CheckLimits(list); e != CodecError::None)
    return m.Refuse("remote call", ToString(e));
  // When the caller is the master itself, the call runs here and nothing is sent.
  const bool master_here = target == RpcTarget::MasterClient && IsMasterClient();
  // Offline nothing is sent, and a target that does not include the caller still returns true.
  if (!m.offline && !master_here) {
    if (EncodedSize(list) + method.size() + 16 > kMaxMessageSize)
      return m.Refuse("remote call", "too large");
    // Sent before the local run below, so whatever the handler sends follows this call on the same
    // link.
    EncodeRemoteCall(view_id, target, method, list, m.Begin());
    m.Send();
  }
  if (ReachesCaller(target) || master_here)
    m.InvokeLocal(view_id, method, *list.If<ValueArray>(), m.local_actor);
  return true;
}

void Client::SetSceneLoader(std::function<void(const std::string&)> loader) {
  impl_->scene_loader = std::move(loader);
}

bool Client::LoadScene(const std::string& scene) {
  Impl& m = *impl_;
  if (scene.empty() || scene.size() > kMaxNameLength) return m.Refuse("load scene", "bad name");
  // Only the master client in a room changes the scene for the others; anyone else loads it just
  // for themselves.
  if (m.Joined() && IsMasterClient()) {
    m.room->scene = scene;
    if (!m.offline) {
      EncodeString(MessageType::LoadScene, scene, m.Begin());
      m.Send();
    }
  }
  // Recorded before the loader runs, so a SceneChanged naming this scene does not load it a second
  // time.
  m.loaded_scene = scene;
  m.Log(LogLevel::Info, "loading scene '{}'", scene);
  if (m.scene_loader) m.scene_loader(scene);
  return true;
}

uint64_t Client::ServerRejections() const {
  return impl_->rejections;
}

DisconnectCause Client::RoomLeftCause() const {
  // Keeps its value after the callbacks, until the next time a room is left.
  return impl_->room_left_cause;
}

}  // namespace room

// The generated reference assembly holds every class and member the loaded module reaches by
// name: one row per service, so a service that is built but not bound fails here. Later services
// add their rows.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modulereader/module.h"

namespace {

// One check: a type to look up and the names it must have. The text pointers refer to string
// literals, so a row owns none of its text. A type may fill several rows, as
// ServerConnectionManager does with its calls in one and its events in the next; the rows are
// checked independently of each other. An empty member list asks just for the type itself, as with
// ConnectRoutine.
struct SurfaceRow {
  // Label printed at the front of a failure. It takes no part in the lookup, so two rows may name
  // the same type under different labels.
  const char* service;
  // The type's full name as the module reader writes it ("Ns.Outer/Inner").
  const char* type;
  // Methods, fields, and properties and events by their names (an accessor stands for them).
  std::vector<const char*> members;
};

// Rows initialise by position: label, type, members. Names are compared exactly, so the namespace
// and the arity suffix of a generic type belong to its name; ScriptUiForwarder1 and its generic
// namesake in Typed are two separate types. Constructors go by their metadata name ".ctor". The
// check is by name alone, so a row says nothing about parameters, return types or the number of
// overloads. Row order does not change the outcome, just the order in which failures are printed.
const SurfaceRow kRows[] = {
    {"persistent-object host", "PersistentObjectHost", {"Keep", "DestroyAll", "SetHideFlags"}},
    {"main-thread queue", "MainThreadQueue", {"Instance", "Enqueue"}},
    {"timer scheduler",
     "TimerScheduler",
     {"Schedule", "ScheduleIdle", "Cancel", "CancelAll", "CancelByName", "ClearAll", "GetCounts",
      "DescribeAt", "GetIdAt"}},
    {"timer handle",
     "TimerHandle",
     {".ctor",
      "Id",
      "IsActive",
      "IsPaused",
      "SetPaused",
      "StartTime",
      "FirstDueTime",
      "NextDueTime",
      "TimeToNext",
      "TotalRemaining",
      "EndTime",
      "Delay",
      "Interval",
      "TotalDuration",
      "RunningTime",
      "RepeatCount",
      "RemainingRepeats",
      "Name",
      "Describe",
      "Cancel",
      "FireNow"}},
    {"timer callbacks", "TimerAction", {"Invoke"}},
    {"timer callbacks with argument", "TimerActionWithArg", {"Invoke"}},
    {"preference store",
     "PreferenceStore",
     {"Instance", "Load",     "LoadAll",    "SaveAll", "Set",      "GetRaw",    "GetString",
      "GetBool",  "GetShort", "GetInt",     "GetLong", "GetFloat", "GetDouble", "DefaultFor",
      "TypeFor",  "Loading",  "LoadFailed", "Loaded",  "Saved",    "Changed"}},
    {"preference keys", "PreferenceKey", {"Music", "TableTheme"}},
    {"preference handlers", "PreferenceChangedHandler", {"Invoke"}},
    {"scene flow",
     "SceneFlow",
     {"Instance", "IsCreated", "IsDestroying", "LoadScene", "LoadSceneFromBundle", "LoadSceneAsync",
      "LoadSceneRoutine", "UnloadScene", "ActivateScene", "UnloadOtherScenes"}},
    {"MD5 helper", "Md5HexHelper", {"HashString", "HashBytes", "HashFile"}},
    {"digest helpers", "PackageDownloader", {"HexDigest", "VerifyHexDigest"}},
    {"version helper", "VersionHelper", {"NormalizeVersion", "VersionCompare"}},
    {"behaviour bridge",
     "ScriptBehaviourBridge",
     {"className", "HasClass", "Invoke", "InvokeParams", "InvokeTyped", "InvokeStatic"}},
    {"deferred bridge", "DeferredScriptBridge", {"SetupWithClass"}},
    {"event bridge",
     "ScriptEventBridge",
     {"Instance", "IsCreated", "IsDestroying", "className", "Invoke"}},
    {"content updater",
     "ContentUpdater",
     {"Instance", "IsCreated", "IsDestroying", "Document", "Event1", "Event2", "Event3", "Progress",
      "Event5", "Error", "Status", "PackageReady", "Retry"}},
    {"content document", "ContentDocument", {"files", "bundles", "app"}},
    {"file-list sync", "FileListSync", {"Queue", "BundleList", "Document"}},
    {"bundle manager",
     "BundleManager",
     {"Initialize", "LoadAssetBundle", "LoadBundleInternal", "LoadAssetAsync", "LoadLevelAsync",
      "GetLoadedAssetBundle", "IsBundleLoaded", "UnloadAssetBundle", "SetSourceUrl",
      "SetSourceDirectory", "SetDevelopmentServer", "RemapVariantName", "LogMode",
      "BaseDownloadingUrl", "ActiveVariants", "Manifest", "UrlOverride", "BundlePlatformName"}},
    {"loaded bundle", "LoadedBundle", {"Bundle", "ReferenceCount", "Unload", "OnUnload"}},
    {"bundle operations", "BundleOperation", {"IsDone", "Update"}},
    {"bundle asset load", "BundleAssetOperation", {"GetAsset"}},
    {"bundle level load", "BundleLevelOperation", {"Error"}},
    {"keyed value registry", "KeyedValueRegistry", {".ctor", "FindGroup", "Get", "Set", "groups"}},
    {"keyed value group", "KeyedValueGroup", {"key", "items"}},
    {"keyed value item", "KeyedValueItem", {"key", "value"}},
    {"six-field record", "SixFieldRecord", {"ToText"}},
    {"typed object",
     "Netwire.TypedObject",
     {"NewInstance",   "NewFromBinary",  "NewFromJson",    "IsNull",       "ContainsKey",
      "GetKeys",       "Size",           "ToBinary",       "ToJson",       "ToDumpText",
      "ToHexDumpText", "GetTypedValue",  "GetBool",        "GetByte",      "GetShort",
      "GetInt",        "GetLong",        "GetUtfString",   "GetIntArray",  "GetUtfStringArray",
      "GetTypedArray", "GetTypedObject", "PutBool",        "PutByte",      "PutShort",
      "PutInt",        "PutLong",        "PutUtfString",   "PutBoolArray", "PutIntArray",
      "PutFloatArray", "PutTypedArray",  "PutTypedObject", "Put"}},
    {"typed array", "Netwire.TypedArray", {"NewInstance",  "GetElementAt",  "GetWrappedElementAt",
                                           "Size",         "AddNull",       "AddBool",
                                           "AddByte",      "AddInt",        "AddDouble",
                                           "AddUtfString", "AddTypedArray", "AddTypedObject",
                                           "Add",          "IsNull",        "GetBool",
                                           "GetByte",      "GetShort",      "GetInt",
                                           "GetUtfString", "GetTypedArray", "GetTypedObject"}},
    {"typed value", "Netwire.TypedValue", {".ctor", "Type", "Data"}},
    {"typed data types", "Netwire.TypedDataType", {"Null", "Double", "Text"}},
    {"room model",
     "Netclient.RemoteRoom",
     {"Id", "Name", "GroupId", "IsJoined", "IsGame", "IsPasswordProtected", "UserCount", "MaxUsers",
      "SpectatorCount", "MaxSpectators", "GetUserById", "GetUsers", "ContainsUser"}},
    {"user model", "Netclient.RemoteUser", {"Id", "Name", "IsItMe", "Privilege", "IsInRoom"}},
    {"connection manager",
     "ServerConnectionManager",
     {"Instance",
      "IsCreated",
      "IsDestroying",
      "Init",
      "SetMode",
      "SetServer",
      "BeginConnect",
      "Connect",
      "Disconnect",
      "ClearBusy",
      "Login",
      "Logout",
      "JoinRoom",
      "LeaveRoom",
      "SendExtension",
      "SendPublicMessage",
      "SendPrivateMessage",
      "Mode",
      "Debug",
      "IsBusy",
      "Host",
      "Port",
      "Zone",
      "IsReady",
      "IsConnected",
      "IsConnecting",
      "JoinPending",
      "LoginPending",
      "IsLoggedIn",
      "RoomId",
      "RoomName",
      "UserName",
      "SessionToken",
      "Version"}},
    {"connection manager events",
     "ServerConnectionManager",
     {"OnInitialised",
      "OnExtensionXml",
      "OnExtensionJson",
      "OnExtensionString",
      "OnExtensionResponse",
      "OnConnection",
      "OnConnectionLost",
      "OnLogin",
      "OnLogout",
      "OnJoinRoom",
      "OnUserEnterRoom",
      "OnUserExitRoom",
      "OnUserCount",
      "OnSpectatorSwitch",
      "OnPlayerSwitch",
      "OnPublicMessage",
      "OnPrivateMessage",
      "OnSessionKey",
      "OnReconnecting",
      "OnReconnected",
      "OnDataError"}},
    {"transport modes", "ServerTransportMode", {"Legacy", "Binary"}},
    {"extension message",
     "ExtensionMessage",
     {"Create", "Command", "RoomId", "Params", "Udp", "WithRoom", "WithUdp"}},
    {"connect routine", "ConnectRoutine", {}},
    {"service routines", "ServiceRoutine", {}},
    {"audio clip",
     "UnityEngine.AudioClip",
     {"Create", "length", "samples", "channels", "frequency", "preloadAudioData", "loadState",
      "LoadAudioData", "UnloadAudioData"}},
    {"audio source",
     "UnityEngine.AudioSource",
     {"clip", "volume", "mute", "loop", "priority", "playOnAwake", "ignoreListenerPause",
      "spatialBlend", "outputAudioMixerGroup", "isPlaying", "time", "Play", "Stop", "Pause",
      "UnPause"}},
    {"audio listener", "UnityEngine.AudioListener", {"pause", "volume"}},
    {"resource request", "UnityEngine.ResourceRequest", {"asset"}},
    {"audio manager",
     "AudioManager",
     {"Instance",
      "IsAvailable",
      "PlayMusic",
      "StopMusic",
      "PlayPausableSound",
      "PlayUnpausableSound",
      "PlaySoundDelayed",
      "Preload",
      "Unload",
      "PauseAll",
      "ResumeAll",
      "StopPausableSounds",
      "MusicVolume",
      "SoundVolume",
      "MusicMuted",
      "SoundMuted",
      "LoadClip",
      "LoadClipAsync",
      "LoadClipFromBundleAsync",
      "PlaySound",
      "StopSound",
      "Config"}},
    {"audio config",
     "AudioConfig",
     {"pauseWithTimeScale", "musicBaseVolume", "soundBaseVolume", "musicFadeTime",
      "musicMixerGroup", "soundMixerGroup", "preloadClips", "MusicVolume", "SoundVolume",
      "MusicMuted", "SoundMuted", "LoadPreferences", "SavePreferences", "EffectiveMusicVolume",
      "EffectiveSoundVolume"}},
    {"sound handle",
     "SoundHandle",
     {"Volume", "SetLoop", "SetPausable", "Set3D", "Follow", "SetPosition", "Stop"}},
    {"audio shortcuts",
     "AudioShortcuts",
     {"PlaySound", "PlayUnpausableSound", "SetSoundVolume", "SetMusicVolume", "ToggleMusicMute",
      "ToggleSoundMute"}},
    {"sound settings panel",
     "SoundSettingsPanel",
     {"playingView", "panelRoot", "OnClick", "OnPauseToggle"}},
    {"transform states",
     "TransformSnapshot",
     {"ApplyState", "FindState", "CurrentState", "States", "Targets", "CopyRectTransform",
      "CopyTransform"}},
    {"transform state",
     "TransformSnapshotState",
     {".ctor", "Name", "Values", "Count", "GetValue", "GetRect"}},
    {"kept instantiations", "AotKeeper", {".ctor", "Keep"}},
    {"disk utility",
     "DiskUtility",
     {"FreeSpace", "TotalSpace", "UsedSpace", "FreeSpaceInt", "TotalSpaceInt", "UsedSpaceInt",
      "DeleteFile", "SaveFile", "ToBytes", "SaveText", "FromBytes", "LoadFile", "ReadText"}},
    {"disk-space display", "DiskSpaceDisplay", {"textMesh", "Print", "PrintLine", "ShowDiskInfo"}},
    {"text utility",
     "TextUtil",
     {"FormatAmount", "FormatDoubleA", "FormatDoubleB", "ParseNumber", "HashText", "FixedText",
      "CapitalizeFirst", "UpperFirstChar"}},
    {"object utility",
     "ObjectUtil",
     {"DeepCopy", "FindChildComponent", "FindChildComponentInParent"}},
    {"JSON text utility", "JsonTextUtil", {"ToJson"}},
    {"short name table", "ShortNameTable", {"Names", "First", "Second"}},
    {"long name table", "LongNameTable", {"Names", "First", "Second", "Third"}},
    {"card view",
     "CardView",
     {"faceSet", "image", "Suit", "Rank", "FaceDown", "SetFaceDown", "ShowBack", "ShowFace",
      "SetCard", "SetSprite", "BindImage"}},
    {"card face set", "CardFaceSet", {"faces", "back", "GetFace"}},
    {"card face entry", "CardFaceEntry", {".ctor", "suit", "rank", "sprite"}},
    {"card view helpers", "CardViewHelpers", {"ShowBackWith", "ShowFaceWith"}},
    {"card reveal effect", "CardRevealEffect", {"cardView", "BindCardView"}},
    {"card deal effect", "CardDealEffect", {"startPosition", "targetPosition"}},
    {"domino view",
     "DominoView",
     {"tileSet", "image", "First", "Second", "Tag", "PipSum", "FaceDown", "SetFaceDown", "ShowBack",
      "ShowFace", "SetTile", "SetSprite", "BindImage"}},
    {"domino tile set", "DominoTileSet", {"entries", "back", "FindFace", "AllTiles", "TileAt"}},
    {"domino tile",
     "DominoTile",
     {".ctor", "first", "second", "faceIndex", "sprite", "NumberText"}},
    {"domino helpers", "DominoViewHelpers", {"EmptyTile", "ShowBackWith", "ShowFaceWith"}},
    {"domino reveal effect", "DominoRevealEffect", {"tileView"}},
    {"typed forwarder 1", "Typed.ScriptUiForwarder1`1", {".ctor", "TypedPanel"}},
    {"typed forwarder 2", "Typed.ScriptUiForwarder2`1", {".ctor", "TypedPanel"}},
    {"typed forwarder 3", "Typed.ScriptUiForwarder3`1", {".ctor", "TypedPanel"}},
    {"forwarder argument", "ScriptUiForwarder1", {"MessageArgument", "Id"}},
    {"drag item form", "DragItem`1", {".ctor", "TypedPanel"}},
    {"second drag item form", "Typed.DragItem`1", {".ctor", "TypedPanel"}},
    {"pointer forwarder form", "PointerForwarder`1", {".ctor", "TypedPanel"}},
    {"toggle group reporter",
     "ToggleGroupReporter",
     {".ctor", "group", "toggles", "Report", "Reset"}},
};

// Every type of the assembly by full name, with the names of its members; accessors also stand
// for the property or event they serve.
std::map<std::string, std::set<std::string>> SurfaceMembers() {
  // Binary mode keeps the image unchanged on platforms that translate line ends in text mode. A
  // path that cannot be opened does not throw here: the stream iterators then meet at once and the
  // image is empty.
  std::ifstream in(HOST_NATIVE_SURFACE_PATH, std::ios::binary);
  // istreambuf_iterator hands over raw characters and, unlike istream_iterator, skips no
  // whitespace; a dropped byte would shift the offsets inside the image. The conversion to uint8_t
  // keeps the bit pattern, so a signed char of -1 becomes 0xFF.
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The buffer is moved into the call, so image must not be read again below. The definitions
  // walked from here on are reached through module, which therefore has to stay alive until the
  // walk is done.
  auto module = cil::Module::Read(std::move(image));
  // Keys and members are std::string copies, so the result does not depend on the module once this
  // function returns.
  std::map<std::string, std::set<std::string>> types;
  // Work list of types still to visit, started with the ones Types() yields. Using a list instead
  // of recursion means that deeply nested types cannot use up the call stack.
  std::vector<const cil::TypeDefinition*> pending(module->Types().begin(), module->Types().end());
  // Taking from the back makes the walk depth first, but the order has no effect because the
  // results land in a map. Each pass removes one entry and adds that type's direct nested types,
  // so the loop ends when no nested type is left.
  while (!pending.empty()) {
    // The pointer is copied out before pop_back, because back() refers to a slot that the pop
    // destroys. The pushes below may also reallocate the vector, which the copy survives.
    const cil::TypeDefinition* type = pending.back();
    pending.pop_back();
    // This reaches nesting of any depth: where A holds B and B holds C, visiting A pushes B, and
    // visiting B pushes C.
    for (const cil::TypeDefinition* nested : type->NestedTypes()) pending.push_back(nested);
    // operator[] creates the entry even if the loops below insert nothing, and that is what lets a
    // row with an empty member list find its type. std::map does not move its elements, so the
    // reference stays good during the inserts.
    std::set<std::string>& members = types[type->FullName()];
    // .NET metadata stores enum constants as fields, so this loop also collects the names of an
    // enum's values.
    for (const cil::FieldDefinition* field : type->Fields()) members.emplace(field->Name());
    for (const cil::MethodDefinition* method : type->Methods()) {
      // A std::string of its own, so that the prefix test and substr below work on owned text.
      std::string name(method->Name());
      // The full name goes in for accessors too. Overloads collapse into one entry because the
      // container is a set.
      members.insert(name);
      // These are the usual .NET accessor prefixes, two for properties and two for events. None of
      // the four is the start of another, so at most one matches a given name.
      for (const char* prefix : {"get_", "set_", "add_", "remove_"}) {
        // For "get_IsActive" the prefix has four characters, so substr(4) adds "IsActive" beside
        // the full name; "remove_OnLogin" loses seven and adds "OnLogin". A property with both
        // accessors gives its name twice and the set keeps one. The test goes by name alone, so an
        // ordinary method named like an accessor is shortened as well.
        if (name.starts_with(prefix)) members.insert(name.substr(std::string(prefix).size()));
      }
    }
  }
  return types;
}

// The comparison runs in one direction: a listed name must be in the assembly, while types and
// members that the table does not list go unreported. The failures are non-fatal, so a single run
// reports on all rows.
TEST(NativeSurfaceTest, EveryServiceTheModuleReachesIsInTheReferenceAssembly) {
  // Built once and shared by the rows, since building it parses the whole assembly.
  const std::map<std::string, std::set<std::string>> types = SurfaceMembers();
  for (const SurfaceRow& row : kRows) {
    // find leaves the map as it is. operator[] would add an empty entry for an unknown type and so
    // hide that it is absent; the const map rules it out.
    auto type = types.find(row.type);
    if (type == types.end()) {
      ADD_FAILURE() << row.service << ": no type " << row.type;
      // Without this the loop below would dereference end(). The absent type is then reported once
      // for its row, not again for the row's members.
      continue;
    }
    // Runs zero times for an empty list, so such a row passes as soon as its type is found.
    for (const char* member : row.members) {
      // The set holds std::string, so the literal is converted and compared by content, upper and
      // lower case included. A miss reads like "timer handle: TimerHandle has no FireNow".
      EXPECT_TRUE(type->second.contains(member))
          << row.service << ": " << row.type << " has no " << member;
    }
  }
}

}  // namespace

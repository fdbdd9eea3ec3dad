// Names shared by the content update, the script host and the launcher. The content folder
// under the persistent data folder (where downloaded files are stored and the code module is
// read) has the same name as the folder below the platform root on the content server.
#pragma once

namespace host {

inline constexpr const char* kContentFolderName = "content";
inline constexpr const char* kContentDocumentName = "content.json";
// The scene that holds the content updater and its panel.
inline constexpr const char* kUpdateSceneName = "Update";
// The scene the content update ends in, and the bundle it is loaded from.
inline constexpr const char* kMainSceneName = "Main";
inline constexpr const char* kMainSceneBundle = "scene_main";
// The code module the script host reads from the content folder: kModuleName + ".dll", with
// its symbol file kModuleName + ".pdb".
inline constexpr const char* kModuleName = "game";

}  // namespace host

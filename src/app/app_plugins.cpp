// App: starting the plug-ins and the plug-in manager.
#include <string>

#include "app/app.h"
#include "app/dialogs/dialog_plugin_manager.h"
#include "app/platform/utils.h"
#include "app/plugin_host.h"
#include "core/ui/plugin_list.h"

std::filesystem::path App::plugins_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path() / L"plugins";
}

void App::load_plugins(const std::filesystem::path& folder) {
    // Decided on the list as it stands now: a failure below removes a name from it.
    const std::vector<std::string> names = core::plugins_to_start(
        plugin_folder_entries(folder), core::state_list(state, core::STATE_PLUGINS));
    for (const std::string& name : names) {
        std::wstring error;
        if (std::shared_ptr<VelumoContext> plugin = start_plugin(*this, folder, name, error)) {
            plugins.push_back(std::move(plugin));
            continue;
        }
        show_message_box(error, L"Plugin " + to_wide(name), MB_ICONERROR | MB_OK);
        core::StateList enabled = core::state_list(state, core::STATE_PLUGINS);
        core::set_plugin_enabled(enabled, name, false);
        state[core::STATE_PLUGINS] = std::move(enabled);
    }
}

void App::action_manage_plugins() {
    dialogs::plugin_manager::show(*this, plugins_folder());
}

// App: starting the plug-ins and the plug-in manager.
#include <string>

#include "app/app.h"
#include "app/dialogs/dialog_plugin_manager.h"
#include "app/platform/program_path.h"
#include "app/platform/utils.h"
#include "app/plugin_host.h"
#include "core/ui/plugin_list.h"

std::filesystem::path App::plugins_folder() {
    return program_folder() / L"plugins";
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

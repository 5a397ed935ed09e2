#!/usr/bin/env bash
# The main job: installs what is missing, builds everything into build/, installs the VST3 bundle into ~/.vst3
# with a demo instrument in its library folder, then hosts the installed bundle headless and renders a short
# phrase to a WAV file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TANSY_BUILD_DIR:-$root/build}"
config=RelWithDebInfo

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$config
cmake --build "$build" --parallel "$(nproc)"
echo "Built into $build"

bundle_name="Tansy Sampler Player.vst3"
built_bundle="$build/plugin/TansySamplerPlayer_artefacts/$config/VST3/$bundle_name"
vst3_folder="$HOME/.vst3"
installed_bundle="$vst3_folder/$bundle_name"
library="$vst3_folder/Tansy Sampler Player.instruments"

mkdir -p "$vst3_folder"
rm -rf "$installed_bundle"
cp -R "$built_bundle" "$installed_bundle"
echo "Installed $installed_bundle"

# The demo renderer writes the demo instrument into the library folder next to the bundle, where the plug-in
# looks by default, then plays it through the installed bundle with settings of its own: the user's settings
# neither choose what it plays nor change.
wav="$build/demo/Tansy Sampler Player demo.wav"
mkdir -p "$(dirname "$wav")"
rendered="$("$build/tests/tansy_render_demo" "$installed_bundle" "$library" "$wav")"
echo "Demo instrument in $library"
echo "Rendered a phrase to $rendered"

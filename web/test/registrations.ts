// Tests that create, draw or read nodes, or show the settings page, import this for what the
// app's root registers at start.
import "@/app/nodeKinds";
import "@/app/settingsTabs";

// Tests that create, draw or read nodes import this for the app's registered node kinds.
import "@/app/nodeKinds";

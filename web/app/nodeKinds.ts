// Every folder's node kinds, registered once before the page first renders.
import { conversationNodeKinds } from "@/conversation/nodeKinds";
import { mediaNodeKinds } from "@/media/nodeKinds";
import { workspaceNodeKinds } from "@/workspace/nodes/nodeKinds";
import { registerNodeKinds } from "@/workspace/nodes/registry";

registerNodeKinds([...conversationNodeKinds, ...workspaceNodeKinds, ...mediaNodeKinds]);

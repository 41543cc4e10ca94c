import { useEffect } from "react";
import { useStoreApi, useUpdateNodeInternals, type NodeProps } from "@xyflow/react";
import { CardContent } from "@/ui/card";
import { Textarea } from "@/ui/textarea";
import { useTokenCount } from "@/workspace/context/tokens";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode, TextFlowNode } from "@/workspace/stores/types";
import { setNodeData } from "./nodeActions";
import { memoNode, NodeFrame } from "./NodeFrame";
import { nodeKind } from "./registry";
import { TokenBadge, TokenRow } from "./TokenBadge";

/**
 * A stored style below the text node's minimum is raised to it; null when nothing changes. A
 * minimized node keeps the size Minimize All gave it.
 */
export function enlargedTextStyle(node: CanvasNode): CanvasNode["style"] | null {
  if (node.data._savedState) return null;
  const min = nodeKind("text").minSize;
  const width = Number(node.style?.width) || 0;
  const height = Number(node.style?.height) || 0;
  if (width >= min.width && height >= min.height) return null;
  return { ...node.style, width: Math.max(min.width, width), height: Math.max(min.height, height) };
}

export const TextNode = memoNode(function TextNode({ id, type, data, selected }: NodeProps<TextFlowNode>) {
  const updateNodeInternals = useUpdateNodeInternals();
  const flow = useStoreApi();
  const text = typeof data.text === "string" ? data.text : "";
  const tokens = useTokenCount(text);

  useEffect(() => {
    let enlarged = false;
    useCanvasFlowStore.getState().setNodes((nodes) => {
      const node = nodes.find((candidate) => candidate.id === id);
      const style = node ? enlargedTextStyle(node) : null;
      // The list itself when nothing grows, so opening a canvas does not save it once per node.
      if (!style) return nodes;
      enlarged = true;
      return nodes.map((candidate) => (candidate === node ? { ...candidate, style } : candidate));
    });
    // While the view's first fit waits for node sizes, measuring this node alone would run it
    // before the others are measured; the flow measures every newly drawn node anyway.
    if (!enlarged && !flow.getState().fitViewQueued) updateNodeInternals(id);
    // Once, when the node is first drawn.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <NodeFrame
      id={id}
      data={data}
      selected={!!selected}
      type={type}
      clipsBody={false}
      badge={
        <TokenBadge count={tokens} coloured={!!data.color}>
          <TokenRow label="Input Tokens" value={tokens} />
        </TokenBadge>
      }
    >
      <CardContent className="p-0 bg-(--chat-input-bg) flex-1 h-full min-h-0 rounded-b-xl">
        {/* No kit shadow: it falls outside the card, unseen, and costs every text node its paint. */}
        <Textarea
          placeholder="Enter text content here..."
          value={text}
          onChange={(event) => setNodeData(id, { text: event.target.value })}
          className="nowheel h-full w-full min-h-[200px] bg-transparent border-0 text-(--ws-text) placeholder:text-(--chat-placeholder) focus-visible:ring-0 shadow-none transition-none resize-none text-sm p-4 rounded-b-xl"
          style={{ fontSize: "14px", lineHeight: "1.5" }}
        />
      </CardContent>
    </NodeFrame>
  );
});

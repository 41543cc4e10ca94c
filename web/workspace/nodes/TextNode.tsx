import { useEffect } from "react";
import { useStoreApi, useUpdateNodeInternals, type NodeProps } from "@xyflow/react";
import { CardContent } from "@/ui/card";
import { Textarea } from "@/ui/textarea";
import { useTokenCount } from "@/workspace/context/tokens";
import { useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import type { CanvasNode } from "@/workspace/stores/types";
import type { TextFlowNode } from "./nodeKinds";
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

interface DrawnTextNode {
  id: string;
  flow: ReturnType<typeof useStoreApi>;
  measure: (ids: string[]) => void;
}

let drawnTextNodes: DrawnTextNode[] | null = null;

/**
 * Raises every text node drawn in one commit to its minimum in one change, and has the flow
 * measure the others together. A canvas opens by drawing all its nodes in one commit: one
 * change a node saved the whole canvas and laid out every node again once for each of them.
 */
function settleDrawnTextNodes(drawn: DrawnTextNode[]): void {
  const ids = new Set(drawn.map((node) => node.id));
  const enlarged = new Set<string>();
  useCanvasFlowStore.getState().setNodes((nodes) => {
    const next = nodes.map((node) => {
      const style = ids.has(node.id) ? enlargedTextStyle(node) : null;
      if (!style) return node;
      enlarged.add(node.id);
      return { ...node, style };
    });
    // The list itself when nothing grows, so opening a canvas does not save it.
    return enlarged.size > 0 ? next : nodes;
  });
  // While the view's first fit waits for node sizes, measuring these nodes now would run it
  // before the others are measured; the flow measures every newly drawn node anyway.
  const unmeasured = new Map<DrawnTextNode["flow"], { measure: DrawnTextNode["measure"]; ids: string[] }>();
  for (const node of drawn) {
    if (enlarged.has(node.id) || node.flow.getState().fitViewQueued) continue;
    const inFlow = unmeasured.get(node.flow) ?? { measure: node.measure, ids: [] };
    inFlow.ids.push(node.id);
    unmeasured.set(node.flow, inFlow);
  }
  for (const { measure, ids } of unmeasured.values()) measure(ids);
}

/** A text's token count, drawn on its own: a count that arrives redraws this number only. */
function TextTokenCount({ text }: { text: string }) {
  return useTokenCount(text);
}

export const TextNode = memoNode(function TextNode(props: NodeProps<TextFlowNode>) {
  const { id, data } = props;
  const updateNodeInternals = useUpdateNodeInternals();
  const flow = useStoreApi();
  const text = typeof data.text === "string" ? data.text : "";

  useEffect(() => {
    if (!drawnTextNodes) {
      const drawn: DrawnTextNode[] = (drawnTextNodes = []);
      queueMicrotask(() => {
        drawnTextNodes = null;
        settleDrawnTextNodes(drawn);
      });
    }
    drawnTextNodes.push({ id, flow, measure: updateNodeInternals });
    // Once, when the node is first drawn.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <NodeFrame
      node={props}
      clipsBody={false}
      badge={
        <TokenBadge count={<TextTokenCount text={text} />} coloured={!!data.color}>
          <TokenRow label="Input Tokens" value={<TextTokenCount text={text} />} />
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

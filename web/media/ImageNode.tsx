// Minimal image node: its frame and its latest image, until the media views replace it.
import type { NodeProps } from "@xyflow/react";
import type { ImageFlowNode } from "@/workspace/stores/types";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";

export const ImageNode = memoNode(function ImageNode({ id, type, data, selected }: NodeProps<ImageFlowNode>) {
  const images = Array.isArray(data.images) ? data.images : [];
  const latest = images[images.length - 1];
  return (
    <NodeFrame id={id} data={data} selected={!!selected} type={type}>
      <div className="flex-1 flex items-center justify-center p-4 text-sm text-zinc-500">
        {latest && /^data:image\//i.test(latest) ? <img src={latest} alt="" className="max-h-full max-w-full" /> : "No image yet"}
      </div>
    </NodeFrame>
  );
});

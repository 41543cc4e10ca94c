// Minimal video node: its frame and its latest video address, until the media views replace it.
import type { NodeProps } from "@xyflow/react";
import type { VideoFlowNode } from "@/workspace/stores/types";
import { memoNode, NodeFrame } from "@/workspace/nodes/NodeFrame";

export const VideoNode = memoNode(function VideoNode({ id, type, data, selected }: NodeProps<VideoFlowNode>) {
  const videos = Array.isArray(data.images) ? data.images : [];
  return (
    <NodeFrame id={id} data={data} selected={!!selected} type={type}>
      <div className="flex-1 flex items-center justify-center p-4 text-sm text-zinc-500">
        {videos.length > 0 ? `${videos.length} video(s)` : "No video yet"}
      </div>
    </NodeFrame>
  );
});

// Minimal video node: its frame and its latest video address, until the media views replace it.
import type { NodeProps } from "@xyflow/react";
import { MIN_NODE_SIZES } from "@/workspace/stores/canvasFlowStore";
import type { VideoFlowNode } from "@/workspace/stores/types";
import { memoNode, NodeFrame, plainFrame } from "@/workspace/nodes/NodeFrame";

const VIDEO_FRAME = plainFrame(MIN_NODE_SIZES.video.width, MIN_NODE_SIZES.video.height, "Video Gen");

export const VideoNode = memoNode(function VideoNode({ id, data, selected }: NodeProps<VideoFlowNode>) {
  const videos = Array.isArray(data.images) ? data.images : [];
  return (
    <NodeFrame id={id} data={data} selected={!!selected} kind={VIDEO_FRAME}>
      <div className="flex-1 flex items-center justify-center p-4 text-sm text-zinc-500">
        {videos.length > 0 ? `${videos.length} video(s)` : "No video yet"}
      </div>
    </NodeFrame>
  );
});

import { BaseEdge, getBezierPath, type EdgeProps } from "@xyflow/react";

/**
 * A grey curve with a violet dash travelling from source to target: the way context flows. The
 * dash (animated by the `pulse-edge` rule) needs no wide invisible grip of its own: the curve's
 * grip lies under it.
 */
export function PulseEdge({ id, sourceX, sourceY, targetX, targetY, sourcePosition, targetPosition, style = {}, markerEnd }: EdgeProps) {
  const [path] = getBezierPath({ sourceX, sourceY, sourcePosition, targetX, targetY, targetPosition });
  return (
    <>
      <BaseEdge id={id} path={path} markerEnd={markerEnd} style={{ ...style, strokeWidth: 3, stroke: "var(--edge-base)" }} />
      <BaseEdge
        path={path}
        className="pulse-edge"
        interactionWidth={0}
        style={{ ...style, strokeWidth: 6, stroke: "var(--edge-pulse)", strokeDasharray: "50 900", opacity: 1, fill: "none" }}
      />
    </>
  );
}

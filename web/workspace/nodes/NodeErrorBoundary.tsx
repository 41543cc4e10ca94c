// A node that fails to draw shows a small error box in its place; the rest of the canvas goes on.
import { Component, memo, type ComponentType, type ReactNode } from "react";
import type { NodeProps } from "@xyflow/react";

export const NODE_ERROR_TEXT = "This node cannot be shown: its data is damaged.";

interface BoundaryProps {
  nodeId: string;
  data: unknown;
  children: ReactNode;
}

class NodeErrorBoundary extends Component<BoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(`Node ${JSON.stringify(this.props.nodeId)} could not be drawn`, error);
  }

  componentDidUpdate(previous: BoundaryProps) {
    // New data may draw again (a repaired title, say).
    if (this.state.failed && previous.data !== this.props.data) this.setState({ failed: false });
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div
        role="alert"
        data-testid="node-error"
        className="w-64 rounded-xl border border-red-800 bg-red-950/60 px-3 py-2 text-xs text-red-200 shadow-xl"
      >
        {NODE_ERROR_TEXT}
      </div>
    );
  }
}

/** `component` inside its own error box, rendered again only when id, data or selection change. */
export function withErrorBox<P extends NodeProps>(component: ComponentType<P>): ComponentType<P> {
  const Inner = component;
  return memo(
    (props: P) => (
      <NodeErrorBoundary nodeId={props.id} data={props.data}>
        <Inner {...props} />
      </NodeErrorBoundary>
    ),
    (prev, next) => prev.id === next.id && prev.data === next.data && prev.selected === next.selected,
  ) as unknown as ComponentType<P>;
}

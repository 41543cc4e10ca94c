import { useCallback, useEffect, useRef, useState, type ComponentType, type MouseEvent as ReactMouseEvent } from "react";
import {
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  ReactFlow,
  useReactFlow,
  useStore,
  type Connection,
  type EdgeChange,
  type EdgeTypes,
  type FinalConnectionState,
  type NodeChange,
  type OnConnectStartParams,
  PanOnScrollMode,
} from "@xyflow/react";
import { useTheme } from "@/ui/theme-provider";
import { cn } from "@/ui/utils";
import { exportCanvas } from "@/workspace/canvasFiles/exportCanvas";
import { nodeComponentTypes, registeredKind } from "@/workspace/nodes/registry";
import { ZoomedOutContext } from "@/workspace/nodes/zoomedOut";
import { connectNodes, useCanvasFlowStore } from "@/workspace/stores/canvasFlowStore";
import { useSettingsStore } from "@/workspace/stores/settingsStore";
import type { CanvasEdge, CanvasNode } from "@/workspace/stores/types";
import { CanvasContextMenu } from "./CanvasContextMenu";
import { CanvasHeader } from "./CanvasHeader";
import { CanvasToolbar } from "./CanvasToolbar";
import { dropEdgeEnds, maximizeAll, minimizeAll, tidyPositions, type ConnectionStart } from "./layout";
import { PulseEdge } from "./PulseEdge";
import { useDragSelectsNoText } from "./useDragSelectsNoText";
import { useInputIdle } from "./useInputIdle";

export const EDGE_TYPES: EdgeTypes = { pulse: PulseEdge };
const DEFAULT_EDGE_OPTIONS = { type: "pulse" };
const PRO_OPTIONS = { hideAttribution: true };
/**
 * The edges' pulse rests once nobody has touched the window for this long: each of its steps
 * repaints the canvas under the edges, which in WebKitGTK without a GPU keeps two cores busy for
 * as long as it runs. Any pointer, wheel or key input starts it again.
 */
export const PULSE_REST_AFTER_MS = 10_000;
/**
 * Below this zoom a node's pictures (handle knobs, icons, the file zone's dashed outline) are a
 * few pixels across and are not drawn (`zoomed-out`): painting them was most of every drag frame
 * of a zoomed-out canvas of hundreds of nodes in WebKitGTK, as a moving edge repaints every node
 * it passes. There the header's menu and badge popover are not mounted either (ZoomedOutContext).
 */
export const NODE_GRAPHICS_MIN_ZOOM = 0.2;
// Made once: the view renders on every step of a drag, and an unchanged element is not
// rendered again.
const HEADER = <CanvasHeader />;
const TOOLBAR = <CanvasToolbar />;
const BACKGROUND = <Background gap={16} bgColor="var(--color-gray-900)" />;

/** Drag and resize steps may be saved together; any other change is saved at once. */
export function isTransientChange(changes: NodeChange<CanvasNode>[]): boolean {
  return (
    changes.length > 0 &&
    changes.every((change) => (change.type === "position" && change.dragging === true) || (change.type === "dimensions" && change.resizing === true))
  );
}

/**
 * A text box inside a node. Its focus is followed by the view, not by a `:has(:focus)` rule: in
 * WebKit such a rule made every keystroke restyle the whole canvas.
 */
function isNodeTextBox(target: EventTarget): boolean {
  return target instanceof Element && target.matches(".react-flow__node :is(textarea, input)");
}

/** The sidebar of the first selected node whose kind has one. */
function selectedSidebar(nodes: CanvasNode[]): ComponentType | undefined {
  for (const node of nodes) {
    const sidebar = node.selected ? registeredKind(node.type)?.sidebar : undefined;
    if (sidebar) return sidebar;
  }
  return undefined;
}

export function CanvasView() {
  const nodes = useCanvasFlowStore((state) => state.nodes);
  const edges = useCanvasFlowStore((state) => state.edges);
  const setNodes = useCanvasFlowStore((state) => state.setNodes);
  const setEdges = useCanvasFlowStore((state) => state.setEdges);
  const addChatNode = useCanvasFlowStore((state) => state.addChatNode);
  const controlMode = useSettingsStore((state) => state.controlMode);
  const { theme } = useTheme();
  const { screenToFlowPosition, fitView } = useReactFlow();
  const container = useRef<HTMLDivElement>(null);
  const connectionStart = useRef<ConnectionStart | null>(null);
  const [menu, setMenu] = useState<{ top: number; left: number } | null>(null);
  // The edges' pulse rests while nodes are dragged, while a node's text box has the focus and
  // while nobody touches the window.
  const [dragging, setDragging] = useState(false);
  const [editingText, setEditingText] = useState(false);
  const inputIdle = useInputIdle(PULSE_REST_AFTER_MS);
  useDragSelectsNoText();
  // A boolean, so that the view renders when the zoom crosses the limit, not on every zoom step.
  // Until the first fit the nodes are hidden anyway: a large canvas is then not restyled whole
  // right after it opens, zoomed out. A later fit (the toolbar's) waits for no measuring and
  // leaves the nodes as they are.
  const zoomedOut = useStore(
    (state) => (state.fitViewQueued && !state.nodesInitialized) || state.transform[2] < NODE_GRAPHICS_MIN_ZOOM,
  );
  const onDragStart = useCallback(() => setDragging(true), []);
  const onDragStop = useCallback(() => setDragging(false), []);
  const Sidebar = selectedSidebar(nodes);
  const sidebarShown = Sidebar !== undefined;
  const touchpad = controlMode === "touchpad";
  const nodeTypes = nodeComponentTypes();

  const onNodesChange = useCallback(
    (changes: NodeChange<CanvasNode>[]) => setNodes((current) => applyNodeChanges(changes, current), { coalesce: isTransientChange(changes) }),
    [setNodes],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChange<CanvasEdge>[]) => setEdges((current) => applyEdgeChanges(changes, current)),
    [setEdges],
  );
  const onConnect = useCallback(
    (connection: Connection) => setEdges((current) => connectNodes(current, connection, { animated: false })),
    [setEdges],
  );
  const onConnectStart = useCallback((_event: unknown, params: OnConnectStartParams) => {
    connectionStart.current = { nodeId: params.nodeId ?? "", handleType: params.handleType ?? "source" };
  }, []);
  const onConnectEnd = useCallback(
    (event: MouseEvent | TouchEvent, _state: FinalConnectionState) => {
      const start = connectionStart.current;
      const target = event.target as Element | null;
      if (!start || !target?.classList?.contains("react-flow__pane")) return;
      const point = "changedTouches" in event ? event.changedTouches[0] : event;
      const { x, y } = screenToFlowPosition({ x: point.clientX, y: point.clientY });
      const newId = addChatNode(x, y - 200);
      setEdges((current) => connectNodes(current, dropEdgeEnds(start, newId)));
    },
    [screenToFlowPosition, addChatNode, setEdges],
  );
  const onPaneContextMenu = useCallback((event: ReactMouseEvent | MouseEvent) => {
    event.preventDefault();
    const rect = container.current?.getBoundingClientRect();
    if (rect) setMenu({ top: event.clientY - rect.top, left: event.clientX - rect.left });
  }, []);
  const closeMenu = useCallback(() => setMenu(null), []);

  const onAddNode = useCallback(
    (type: string) => {
      if (!menu) return;
      const rect = container.current?.getBoundingClientRect();
      const { x, y } = screenToFlowPosition({ x: menu.left + (rect?.left ?? 0), y: menu.top + (rect?.top ?? 0) });
      const newId = useCanvasFlowStore.getState().addNode(type, x, y);
      setNodes((current) => current.map((node) => ({ ...node, selected: node.id === newId })));
      setMenu(null);
    },
    [menu, screenToFlowPosition, setNodes],
  );
  const onTidyUp = useCallback(() => {
    if (useCanvasFlowStore.getState().nodes.length === 0) return;
    setNodes(tidyPositions);
    setTimeout(() => void fitView({ duration: 800 }), 50);
  }, [setNodes, fitView]);
  const onMinimizeAll = useCallback(() => setNodes(minimizeAll), [setNodes]);
  const onMaximizeAll = useCallback(() => setNodes(maximizeAll), [setNodes]);
  const onExport = useCallback(() => void exportCanvas(), []);

  // The page itself must never zoom: Control/Meta + wheel is left to the flow alone.
  useEffect(() => {
    const element = container.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.metaKey) event.preventDefault();
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, []);

  return (
    <div ref={container} className="w-full h-full bg-(--color-black-pure) relative overflow-hidden" style={{ touchAction: "none" }}>
      {/* The sidebar lies over the canvas on a layer of its own, which only moves while it slides
          in: so the canvas under it and the panel are painted once. The header moves aside at once,
          as each step of easing it repainted the header's strip of the canvas. */}
      {Sidebar && (
        <div className="absolute top-0 left-0 bottom-0 z-50 w-[350px] sidebar-slide-in will-change-transform shadow-2xl">
          <Sidebar />
        </div>
      )}
      {/* The header lies on a layer of its own too: its pills' large soft shadows reach over the
          nodes below them, and without it every change in a node there (each piece of a streamed
          answer) painted those shadows again with the node. */}
      <div className={cn("absolute top-0 right-0 z-40 h-0 will-change-transform", sidebarShown ? "left-[350px]" : "left-0")}>
        {HEADER}
      </div>
      <div
        className={cn("absolute inset-0 z-0", (dragging || editingText || inputIdle) && "pulse-paused", zoomedOut && "zoomed-out")}
        onFocus={(event) => setEditingText(isNodeTextBox(event.target))}
        onBlur={() => setEditingText(false)}
      >
        <ZoomedOutContext.Provider value={zoomedOut}>
          <ReactFlow<CanvasNode, CanvasEdge>
            nodes={nodes}
            edges={edges}
            nodeTypes={nodeTypes}
            edgeTypes={EDGE_TYPES}
            defaultEdgeOptions={DEFAULT_EDGE_OPTIONS}
            onNodesChange={onNodesChange}
            onEdgesChange={onEdgesChange}
            onConnect={onConnect}
            onConnectStart={onConnectStart}
            onConnectEnd={onConnectEnd}
            onNodeDragStart={onDragStart}
            onNodeDragStop={onDragStop}
            onSelectionDragStart={onDragStart}
            onSelectionDragStop={onDragStop}
            onPaneContextMenu={onPaneContextMenu}
            onPaneClick={closeMenu}
            proOptions={PRO_OPTIONS}
            panOnDrag
            panOnScroll={touchpad}
            panOnScrollMode={touchpad ? PanOnScrollMode.Free : undefined}
            zoomOnScroll
            zoomOnPinch
            preventScrolling
            minZoom={0.1}
            maxZoom={2}
            fitView
            colorMode={theme}
          >
            {TOOLBAR}
            {BACKGROUND}
            {menu && (
              <CanvasContextMenu
                top={menu.top}
                left={menu.left}
                onClose={closeMenu}
                onAddNode={onAddNode}
                onTidyUp={onTidyUp}
                onMinimizeAll={onMinimizeAll}
                onMaximizeAll={onMaximizeAll}
                onExport={onExport}
              />
            )}
          </ReactFlow>
        </ZoomedOutContext.Provider>
      </div>
    </div>
  );
}

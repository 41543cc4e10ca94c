// Menus, popovers, dialogs and selects mount their Radix root only while they are in use. A
// closed one is its trigger alone, drawn with the attributes the root would give it: a canvas
// shows several on every node, and their closed roots were most of what a node mounted. The
// gesture that opens one mounts the root and hands its trigger a copy of that same event, so it
// opens exactly as it always did, by pointer or keyboard, with its animations and focus handling.
import {
  Children,
  cloneElement,
  createContext,
  isValidElement,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ElementType,
  type FocusEvent,
  type ReactElement,
  type ReactNode,
  type Ref,
  type SyntheticEvent,
} from "react";
import { flushSync } from "react-dom";
import { cn } from "./utils";

export type LazyKind = "menu" | "popover" | "dialog" | "select";

export interface LazyRoot {
  kind: LazyKind;
  /** The Radix root is mounted. */
  active: boolean;
  /** What a closed select trigger shows: its value decides the placeholder, and whether it is disabled. */
  select?: { value: string | undefined; disabled: boolean | undefined; required: boolean | undefined };
  activate(event: SyntheticEvent): void;
  triggerRef(node: HTMLElement | null): void;
  triggerBlurred(): void;
  contentRef(node: HTMLElement | null): void;
  /**
   * The content has unmounted, after its closing animation, and handed focus back: Radix runs
   * its close auto-focus once the content (and with it the shorter animation of a dialog's
   * overlay) has left.
   */
  closeFocusDone(): void;
}

const LazyRootContext = createContext<LazyRoot | null>(null);

export function useLazyRootContext(part: string): LazyRoot {
  const root = useContext(LazyRootContext);
  if (!root) throw new Error(`${part} must be rendered inside its root`);
  return root;
}

const REST_OF_GESTURE = ["pointerup", "mousedown", "mouseup", "click"];

/** A new event of the same type and properties, to dispatch again elsewhere. */
function copyOf(event: Event): Event {
  return new (event.constructor as typeof Event)(event.type, event);
}

interface OpenProps {
  open?: boolean;
  defaultOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
}

/**
 * The state of one lazily mounted root: `rootProps` go to the Radix root while it is mounted. It
 * unmounts again once it is closed, its content has left and handed focus back, and its trigger
 * does not hold focus (so focus is never moved by the unmount).
 */
function useLazyRoot<P extends OpenProps>(kind: LazyKind, props: P, select?: LazyRoot["select"]) {
  const { open, defaultOpen, onOpenChange } = props;
  const [active, setActive] = useState(!!(open ?? defaultOpen));
  if (open && !active) setActive(true);
  const state = useRef({ open: !!(open ?? defaultOpen), contentShown: false, released: false });
  const trigger = useRef<HTMLElement | null>(null);
  if (open !== undefined) state.current.open = open;

  const release = useCallback(() => {
    const s = state.current;
    if (s.open || s.contentShown) return;
    if (trigger.current?.contains(document.activeElement)) return;
    s.released = true;
    setActive(false);
  }, []);
  const releaseSoon = useCallback(() => queueMicrotask(release), [release]);

  useEffect(() => {
    if (open === false) releaseSoon();
  }, [open, releaseSoon]);

  const activate = useCallback((event: SyntheticEvent) => {
    const standIn = event.currentTarget as HTMLElement;
    const hadFocus = standIn.contains(document.activeElement);
    // The copy takes the original's way up the tree, through the mounted trigger.
    event.stopPropagation();
    flushSync(() => setActive(true));
    const mounted = trigger.current;
    if (!mounted) return;
    if (hadFocus) mounted.focus({ preventScroll: true });
    if (!mounted.dispatchEvent(copyOf(event.nativeEvent))) event.preventDefault();
    // Whatever of the gesture still reaches the stand-in, gone from the page, goes on to the trigger.
    if (event.type !== "pointerdown") return;
    for (const type of REST_OF_GESTURE) {
      standIn.addEventListener(type, (later) => {
        if (!standIn.isConnected) trigger.current?.dispatchEvent(copyOf(later));
      }, { once: true });
    }
  }, []);

  const root = useMemo<LazyRoot>(
    () => ({
      kind,
      active,
      select,
      activate,
      triggerRef: (node) => {
        trigger.current = node;
      },
      triggerBlurred: releaseSoon,
      contentRef: (node) => {
        if (node) state.current.contentShown = true;
      },
      closeFocusDone: () => {
        state.current.contentShown = false;
        releaseSoon();
      },
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [kind, active, activate, release, releaseSoon, select?.value, select?.disabled, select?.required],
  );

  const rootProps = {
    ...props,
    // Mounted again later, an uncontrolled root starts closed: it opens from the gesture's copy.
    defaultOpen: state.current.released ? false : defaultOpen,
    onOpenChange: (next: boolean) => {
      if (open === undefined) state.current.open = next;
      onOpenChange?.(next);
      if (!next) releaseSoon();
    },
  };
  return { root, rootProps };
}

/** A kit root: the Radix root `radix` with `props`, mounted only while in use. */
export function LazyRootOf({
  kind,
  radix: Root,
  select,
  children,
  ...props
}: OpenProps & { kind: LazyKind; radix: ElementType; select?: LazyRoot["select"]; children?: ReactNode; [prop: string]: unknown }) {
  const { root, rootProps } = useLazyRoot(kind, props, select);
  const body = <LazyRootContext.Provider value={root}>{children}</LazyRootContext.Provider>;
  return root.active ? <Root {...rootProps}>{body}</Root> : body;
}

type Handler = (event: SyntheticEvent) => void;

const MENU_KEYS = ["Enter", " ", "ArrowDown"];
const SELECT_KEYS = [" ", "Enter", "ArrowUp", "ArrowDown"];

/** Whether the root's own trigger would act on this event while closed (Radix's trigger rules). */
function wouldOpen(kind: LazyKind, event: SyntheticEvent): boolean {
  const { type } = event;
  const pointer = event.nativeEvent as PointerEvent;
  const key = (event.nativeEvent as KeyboardEvent).key;
  const keyboard = event.nativeEvent as KeyboardEvent;
  switch (kind) {
    case "menu":
      if (type === "pointerdown") return pointer.button === 0 && !pointer.ctrlKey;
      return type === "keydown" && MENU_KEYS.includes(key);
    case "select":
      if (type === "pointerdown") return pointer.button === 0 && !pointer.ctrlKey && pointer.pointerType === "mouse";
      // A touch or pen opens a select by its click; a key types ahead, even while closed.
      if (type === "click") return true;
      return type === "keydown" && (SELECT_KEYS.includes(key) || (key.length === 1 && !keyboard.ctrlKey && !keyboard.altKey && !keyboard.metaKey));
    default:
      return type === "click";
  }
}

const INTERCEPTED = ["onPointerDown", "onClick", "onKeyDown"] as const;

/** The attributes Radix gives a closed trigger of each kind. */
function closedAttributes(root: LazyRoot, disabled: boolean | undefined): Record<string, unknown> {
  switch (root.kind) {
    case "menu":
      return { type: "button", "aria-haspopup": "menu", "aria-expanded": false, "data-state": "closed", "data-disabled": disabled ? "" : undefined, disabled };
    case "select": {
      const off = !!(root.select?.disabled || disabled);
      const empty = root.select?.value === undefined || root.select.value === "";
      return {
        type: "button",
        role: "combobox",
        "aria-expanded": false,
        "aria-required": root.select?.required,
        "aria-autocomplete": "none",
        dir: "ltr",
        "data-state": "closed",
        disabled: off,
        "data-disabled": off ? "" : undefined,
        "data-placeholder": empty ? "" : undefined,
      };
    }
    default:
      return { type: "button", "aria-haspopup": "dialog", "aria-expanded": false, "data-state": "closed" };
  }
}

function composeRefs<T>(...refs: Array<Ref<T> | undefined>): (node: T | null) => void {
  return (node) => {
    for (const ref of refs) {
      if (typeof ref === "function") ref(node);
      else if (ref) ref.current = node;
    }
  };
}

/** Radix's slot rule: the child's props win, handlers run both (the child's first), classes and styles join. */
function mergeProps(slot: Record<string, unknown>, child: Record<string, unknown>): Record<string, unknown> {
  const merged: Record<string, unknown> = { ...slot, ...child };
  for (const [name, value] of Object.entries(slot)) {
    const own = child[name];
    if (/^on[A-Z]/.test(name) && typeof value === "function" && typeof own === "function") {
      merged[name] = (...args: unknown[]) => {
        own(...args);
        value(...args);
      };
    } else if (name === "style") merged.style = { ...(value as object), ...(own as object) };
    else if (name === "className") merged.className = cn(value as string, own as string);
  }
  return merged;
}

export interface LazyTriggerProps {
  asChild?: boolean;
  disabled?: boolean;
  children?: ReactNode;
  ref?: Ref<HTMLButtonElement>;
  onBlur?: (event: FocusEvent<HTMLButtonElement>) => void;
  [prop: string]: unknown;
}

/** A closed root's trigger: the same element, opening the root on the gestures that open it. */
function standInTrigger(root: LazyRoot, { asChild, children, ref, disabled, ...props }: LazyTriggerProps): ReactElement {
  const element: ReactElement<Record<string, unknown>> =
    asChild && isValidElement(children) ? (Children.only(children) as ReactElement<Record<string, unknown>>) : <button>{children}</button>;
  const merged = mergeProps({ ...closedAttributes(root, disabled), ...props }, element.props);
  for (const name of INTERCEPTED) {
    const own = merged[name] as Handler | undefined;
    merged[name] = (event: SyntheticEvent) => {
      if (wouldOpen(root.kind, event)) root.activate(event);
      else own?.(event);
    };
  }
  merged.ref = composeRefs(element.props.ref as Ref<HTMLButtonElement> | undefined, ref);
  return cloneElement(element, merged);
}

/** The kit's trigger of a root: the Radix trigger while the root is mounted, its stand-in before. */
export function LazyTrigger({ radix: Radix, part, ...props }: LazyTriggerProps & { radix: ElementType; part: string }) {
  const root = useLazyRootContext(part);
  const { ref, onBlur, ...rest } = props;
  const triggerRef = useMemo(() => composeRefs(ref, root.triggerRef), [ref, root.triggerRef]);
  if (!root.active) return standInTrigger(root, props);
  return (
    <Radix
      {...rest}
      ref={triggerRef}
      onBlur={(event: FocusEvent<HTMLButtonElement>) => {
        onBlur?.(event);
        root.triggerBlurred();
      }}
    />
  );
}

/**
 * A root's content: `null` while the root is not mounted, else the props it takes on top of its
 * own so that the root knows when it has left.
 */
export function useLazyContent<E>(part: string, ref: Ref<HTMLDivElement> | undefined, onCloseAutoFocus?: (event: E) => void) {
  const root = useLazyRootContext(part);
  const composed = useMemo(() => composeRefs(ref, root.contentRef), [ref, root.contentRef]);
  if (!root.active) return null;
  return {
    ref: composed,
    onCloseAutoFocus: (event: E) => {
      onCloseAutoFocus?.(event);
      root.closeFocusDone();
    },
  };
}

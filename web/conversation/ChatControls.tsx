// The controls the chat node and the chat sidebar share: the model and persona menus, the
// message list, and the throttled view of a growing answer.
import { Fragment, memo, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { UserRound } from "lucide-react";
import type { Components } from "react-markdown";
import { groupByProvider, GroupedModelMenu } from "@/providers/GroupedModelMenu";
import { isChatModel, useModelStore, type ModelEntry } from "@/providers/modelStore";
import { portalEventGuard } from "@/ui/portal-event-guard";
import { Select, SelectContent, SelectItem, SelectTrigger } from "@/ui/select";
import type { Message } from "@/workspace/context/messages";
import { MarkdownText } from "./Markdown";
import { NO_PERSONA, usePersonaStore } from "./personaStore";

/** Chat models grouped by provider, in order of first appearance. */
export function groupChatModels(models: readonly ModelEntry[]): Array<{ provider: string; entries: ModelEntry[] }> {
  return groupByProvider(models.filter(isChatModel));
}

export function ModelMenu({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (id: string) => void }) {
  const models = useModelStore((state) => state.models);
  const groups = useMemo(() => groupChatModels(models), [models]);
  return <GroupedModelMenu value={value} placeholder={placeholder} groups={groups} onChange={onChange} />;
}

export function PersonaMenu({
  value,
  defaultLabel,
  showName,
  onChange,
}: {
  value: string;
  defaultLabel: string;
  showName: boolean;
  onChange: (id: string) => void;
}) {
  const personas = usePersonaStore((state) => state.personas);
  const chosen = value === NO_PERSONA ? undefined : personas.find((persona) => persona.id === value);
  return (
    <Select value={value} onValueChange={onChange}>
      <SelectTrigger size="sm" aria-label="Persona" className="h-8 border-(--ws-border) bg-(--chat-input-bg) text-xs text-(--text-main)">
        <UserRound className="w-4 h-4" />
        {showName && value !== NO_PERSONA && <span className="max-w-[80px] truncate">{chosen?.name ?? ""}</span>}
      </SelectTrigger>
      <SelectContent className="bg-(--dropdown-bg) border-zinc-800 text-zinc-200" {...portalEventGuard}>
        <SelectItem value={NO_PERSONA}>{defaultLabel}</SelectItem>
        {personas.map((persona) => (
          <SelectItem key={persona.id} value={persona.id}>
            {persona.name}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

function WaitingDots() {
  return (
    <div data-testid="waiting-dots" className="flex gap-1 py-2">
      {[0, 150, 300].map((delay) => (
        <span key={delay} className="w-2 h-2 rounded-full bg-zinc-500 animate-bounce" style={{ animationDelay: `${delay}ms` }} />
      ))}
    </div>
  );
}

const MessageItem = memo(function MessageItem({
  role,
  content,
  dots,
  components,
}: {
  role: string;
  content: unknown;
  dots: boolean;
  components: Components;
}) {
  const text = typeof content === "string" ? content : "";
  let body: ReactNode;
  if (role === "user") body = <div className="whitespace-pre-wrap">{text}</div>;
  else if (dots) body = <WaitingDots />;
  else body = <MarkdownText text={text} components={components} />;
  return (
    <div data-role={role} className="py-2 border-b border-(--ws-border) last:border-b-0">
      {body}
    </div>
  );
});

/**
 * The messages, each with its own memoised rendering: only a changed message renders again.
 * Those before index `from` are left out.
 */
export function MessageList({
  messages,
  streaming,
  dots,
  components,
  from = 0,
}: {
  messages: readonly Message[];
  streaming: boolean;
  dots: boolean;
  components: Components;
  from?: number;
}) {
  const lastIndex = messages.length - 1;
  return (
    <>
      {messages.map((message, index) =>
        index < from ? null : (
          <Fragment key={index}>
            <MessageItem
              role={message.role}
              content={message.content}
              dots={dots && streaming && index === lastIndex && message.role === "assistant" && message.content === ""}
              components={components}
            />
          </Fragment>
        ),
      )}
    </>
  );
}

/** Keeps an element scrolled to its bottom whenever `key` changes. */
export function useScrollToBottom<T extends HTMLElement>(key: unknown) {
  const ref = useRef<T>(null);
  useEffect(() => {
    const element = ref.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [key]);
  return ref;
}

export const RECOUNT_MS = 300;

/**
 * `value` while `live` is false; while it is true, its latest form at most every RECOUNT_MS
 * (a growing answer is counted again only that often, and exactly once it has ended).
 */
export function useThrottled<T>(value: T, live: boolean): T {
  const [shown, setShown] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (!live) {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      setShown(value);
      return;
    }
    if (timer.current) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      setShown(latest.current);
    }, RECOUNT_MS);
  }, [value, live]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  return live ? shown : value;
}

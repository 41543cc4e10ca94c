// The kit test page: every UI kit wrapper and own icon, drawn with the page's style sheet.
// "?open=select|dropdown|popover|dialog" renders that popup open.
import { createRoot } from "react-dom/client";
import type { ReactNode } from "react";
import { BellIcon, MailIcon } from "lucide-react";
import { ThemeProvider, useTheme } from "@/ui/theme-provider";
import { Button } from "@/ui/button";
import { Badge } from "@/ui/badge";
import { Card, CardContent, CardFooter } from "@/ui/card";
import { Input } from "@/ui/input";
import { Textarea } from "@/ui/textarea";
import { Label } from "@/ui/label";
import { Switch } from "@/ui/switch";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/ui/tabs";
import { Accordion, AccordionContent, AccordionItem, AccordionTrigger } from "@/ui/accordion";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from "@/ui/command";
import {
  Select,
  SelectContent,
  SelectGroup,
  SelectItem,
  SelectLabel,
  SelectTrigger,
  SelectValue,
} from "@/ui/select";
import { Popover, PopoverContent, PopoverTrigger } from "@/ui/popover";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuSub,
  DropdownMenuSubContent,
  DropdownMenuSubTrigger,
  DropdownMenuTrigger,
} from "@/ui/dropdown-menu";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  DialogTrigger,
} from "@/ui/dialog";
import * as Icons from "@/ui/icons";
import "./kit.css";

const open = new URLSearchParams(window.location.search).get("open");

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h2 className="text-xs font-semibold tracking-wide text-(--ws-text-muted) uppercase">{title}</h2>
      <div className="flex flex-wrap items-start gap-3">{children}</div>
    </section>
  );
}

function Probe({ name, className }: { name: string; className: string }) {
  return (
    <div className="flex w-28 flex-col items-center gap-1 text-[11px] text-(--text-main)">
      <div data-probe={name} className={`h-8 w-full rounded-md border border-(--ws-border) ${className}`} />
      <span>{name}</span>
    </div>
  );
}

function ThemeName() {
  const { theme } = useTheme();
  return <span data-testid="theme-name">theme: {theme}</span>;
}

function Kit() {
  return (
    <div className="font-sans min-h-screen bg-(--ws-bg) p-6 text-(--text-main)">
      <div className="mb-4 flex items-center gap-4">
        <h1 className="text-2xl font-semibold text-(--ws-text)">Zirvanta UI kit</h1>
        <ThemeName />
      </div>
      <div className="grid grid-cols-2 gap-6">
        <div className="flex flex-col gap-5">
          <Section title="Tokens">
            <Probe name="bg-zinc-800" className="bg-zinc-800" />
            <Probe name="bg-zinc-900" className="bg-zinc-900" />
            <Probe name="bg-zinc-950" className="bg-zinc-950" />
            <Probe name="bg-violet-600" className="bg-violet-600" />
            <Probe name="bg-gray-950" className="bg-gray-950" />
            <Probe name="bg-(--nav-pill-bg)" className="bg-(--nav-pill-bg)" />
            <Probe name="bg-(--chat-node-bg)" className="bg-(--chat-node-bg)" />
            <Probe name="bg-background" className="bg-background" />
            <div data-probe="text-red-400" className="text-red-400">text-red-400</div>
            <div data-probe="text-green-500" className="text-green-500">text-green-500</div>
          </Section>
          <Section title="Figtree">
            <div data-testid="font-sample" className="flex flex-col text-lg text-(--ws-text)">
              <span className="font-light">Light 300 · Çalışma alanı ğüşöıİ</span>
              <span className="font-normal">Regular 400 · Zirvanta canvases</span>
              <span className="font-semibold">Semibold 600 · The quick brown fox</span>
              <span className="font-black">Black 900 · Ąę Łź Ňř</span>
            </div>
          </Section>
          <Section title="Buttons">
            <Button>Default</Button>
            <Button variant="destructive">Destructive</Button>
            <Button variant="outline">Outline</Button>
            <Button variant="secondary">Secondary</Button>
            <Button variant="ghost">Ghost</Button>
            <Button variant="link">Link</Button>
            <Button size="sm">
              <MailIcon /> Small
            </Button>
            <Button size="lg">Large</Button>
            <Button size="icon" aria-label="icon">
              <BellIcon />
            </Button>
            <Button size="icon-sm" variant="outline" aria-label="icon-sm">
              <Icons.PlusMarkIcon className="w-6 h-6" data-testid="icon-in-button" />
            </Button>
            <Button size="icon-lg" variant="secondary" aria-label="icon-lg">
              <BellIcon />
            </Button>
            <Button className="rounded-full" data-testid="round-button">
              Rounded
            </Button>
            <Button disabled>Disabled</Button>
            <Button asChild variant="outline">
              <a href="#kit" data-testid="as-child">
                As child
              </a>
            </Button>
          </Section>
          <Section title="Badges">
            <Badge>Default</Badge>
            <Badge variant="secondary">Secondary</Badge>
            <Badge variant="destructive">Destructive</Badge>
            <Badge variant="outline">
              <Icons.BoltCircleIcon className="w-5 h-5" data-testid="icon-in-badge" /> 1,024
            </Badge>
          </Section>
          <Section title="Fields">
            <div className="flex w-72 flex-col gap-2">
              <Label htmlFor="kit-input">Label</Label>
              <Input id="kit-input" placeholder="Input" />
              <Input placeholder="Tall input" className="h-12" data-testid="tall-input" />
              <Textarea placeholder="Textarea" />
              <div className="flex items-center gap-2">
                <Switch defaultChecked aria-label="on" />
                <Switch aria-label="off" />
              </div>
            </div>
            <div className="w-64">
            <Card>
              <CardContent>Card content</CardContent>
              <CardFooter className="border-t">
                <Button size="sm">Footer</Button>
              </CardFooter>
            </Card>
            </div>
          </Section>
        </div>
        <div className="flex flex-col gap-5">
          <Section title="Tabs">
            <div className="w-96">
            <Tabs defaultValue="general">
              <TabsList>
                <TabsTrigger value="general">General</TabsTrigger>
                <TabsTrigger value="providers">Providers</TabsTrigger>
                <TabsTrigger value="prompts">Prompts</TabsTrigger>
              </TabsList>
              <TabsContent value="general">General tab body</TabsContent>
              <TabsContent value="providers">Providers tab body</TabsContent>
            </Tabs>
            </div>
          </Section>
          <Section title="Accordion">
            <Accordion type="single" collapsible defaultValue="one" className="w-96">
              <AccordionItem value="one">
                <AccordionTrigger>Open item</AccordionTrigger>
                <AccordionContent>Accordion content</AccordionContent>
              </AccordionItem>
              <AccordionItem value="two">
                <AccordionTrigger>Closed item</AccordionTrigger>
                <AccordionContent>Hidden</AccordionContent>
              </AccordionItem>
            </Accordion>
          </Section>
          <Section title="Command">
            <div className="w-96 rounded-md border">
            <Command>
              <CommandInput placeholder="Search models…" />
              <CommandList>
                <CommandEmpty>No model found.</CommandEmpty>
                <CommandGroup heading="Gemini">
                  <CommandItem>gemini-2.0-flash</CommandItem>
                  <CommandItem>
                    <MailIcon /> gemini-2.5-pro
                  </CommandItem>
                </CommandGroup>
              </CommandList>
            </Command>
            </div>
          </Section>
          <Section title="Popups">
            <Select defaultOpen={open === "select"} defaultValue="m3">
              <SelectTrigger>
                <SelectValue placeholder="Pick a model" />
              </SelectTrigger>
              <SelectContent>
                <SelectGroup>
                  <SelectLabel>Models</SelectLabel>
                  {Array.from({ length: 40 }, (_, index) => (
                    <SelectItem key={index} value={`m${index}`}>
                      Model {index}
                    </SelectItem>
                  ))}
                </SelectGroup>
              </SelectContent>
            </Select>
            <Select>
              <SelectTrigger size="sm">
                <SelectValue placeholder="Small" />
              </SelectTrigger>
              <SelectContent position="item-aligned">
                <SelectItem value="a">A</SelectItem>
              </SelectContent>
            </Select>
            <Popover defaultOpen={open === "popover"}>
              <PopoverTrigger asChild>
                <Button variant="outline">Popover</Button>
              </PopoverTrigger>
              <PopoverContent>Popover content</PopoverContent>
            </Popover>
            <DropdownMenu defaultOpen={open === "dropdown"} modal={false}>
              <DropdownMenuTrigger asChild>
                <Button variant="outline">Menu</Button>
              </DropdownMenuTrigger>
              <DropdownMenuContent>
                <DropdownMenuLabel>Canvas</DropdownMenuLabel>
                <DropdownMenuItem>
                  <Icons.RingSpokesIcon className="w-4 h-4" /> Duplicate
                </DropdownMenuItem>
                <DropdownMenuItem inset>Inset item</DropdownMenuItem>
                <DropdownMenuSub>
                  <DropdownMenuSubTrigger>Colour</DropdownMenuSubTrigger>
                  <DropdownMenuSubContent>
                    <DropdownMenuItem>Violet</DropdownMenuItem>
                    <DropdownMenuItem>Pink</DropdownMenuItem>
                  </DropdownMenuSubContent>
                </DropdownMenuSub>
                <DropdownMenuSeparator />
                <DropdownMenuItem variant="destructive">
                  <Icons.BinIcon className="w-4 h-4" /> Delete
                </DropdownMenuItem>
              </DropdownMenuContent>
            </DropdownMenu>
            <Dialog defaultOpen={open === "dialog"}>
              <DialogTrigger asChild>
                <Button variant="outline">Dialog</Button>
              </DialogTrigger>
              <DialogContent>
                <DialogHeader>
                  <DialogTitle>Dialog title</DialogTitle>
                  <DialogDescription>Dialog description text.</DialogDescription>
                </DialogHeader>
                <DialogFooter>
                  <Button variant="outline">Cancel</Button>
                  <Button>Save</Button>
                </DialogFooter>
              </DialogContent>
            </Dialog>
          </Section>
          <Section title="Icons">
            <div className="grid grid-cols-6 gap-2 rounded-lg bg-(--color-gray-800) p-3">
              {Object.entries(Icons).map(([name, Icon]) => (
                <div key={name} className="flex w-24 flex-col items-center gap-1 text-[10px] text-(--color-zinc-400)">
                  <div className="flex h-10 w-10 items-center justify-center">
                    <Icon data-icon={name} className={name === "LlamaLogoIcon" ? "w-10 h-10" : undefined} />
                  </div>
                  <span className="max-w-24 truncate">{name.replace(/Icon$/, "")}</span>
                </div>
              ))}
            </div>
          </Section>
        </div>
      </div>
    </div>
  );
}

const rootElement = document.getElementById("root");
if (rootElement)
  createRoot(rootElement).render(
    <ThemeProvider>
      <Kit />
    </ThemeProvider>,
  );

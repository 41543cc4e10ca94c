// The program's own icons: each one SVG in fixed colours, the same in both themes.
// The caller's properties go on the root element after the icon's own attributes, so a caller
// sizes an icon with classes (w-4 h-4 …); no icon paints with the current text colour.
// The drawings are our own.
import { useId, type SVGProps } from "react";
import { LLAMA_LOGO_PNG } from "./llama-logo";

type IconProps = SVGProps<SVGSVGElement>;

const SVG_NS = "http://www.w3.org/2000/svg";
const LINE = { strokeLinecap: "round", strokeLinejoin: "round" } as const;

export function BackChevronIcon(props: IconProps) {
  return (
    <svg width={9} height={18} viewBox="0 0 9 18" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M8.25 0.75L0.75 9L8.25 17.25" stroke="white" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function SunDotsIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <circle cx={9} cy={9} r={3.25} stroke="white" strokeWidth={1.5} {...LINE} />
      <path
        d="M9 2.5h.01M13.6 4.4h.01M15.5 9h.01M13.6 13.6h.01M9 15.5h.01M4.4 13.6h.01M2.5 9h.01M4.4 4.4h.01"
        stroke="white"
        strokeWidth={2}
        {...LINE}
      />
    </svg>
  );
}

export function CrescentIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M15.5 9.08A6.5 6.5 0 1 1 8.92 2.5A5 5 0 0 0 15.5 9.08Z" stroke="white" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function MagnifierIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <circle cx={8} cy={8} r={5.25} stroke="white" strokeWidth={1.5} {...LINE} />
      <path d="M11.75 11.75L15.75 15.75" stroke="white" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function HexagonCircleIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <path
        d="M10.91 2.7L13.5 4.2Q15.41 5.3 15.41 7.5L15.41 10.5Q15.41 12.7 13.5 13.8L10.91 15.3Q9 16.4 7.09 15.3L4.5 13.8Q2.59 12.7 2.59 10.5L2.59 7.5Q2.59 5.3 4.5 4.2L7.09 2.7Q9 1.6 10.91 2.7Z"
        stroke="#CDD1D6"
        strokeWidth={1.5}
        {...LINE}
      />
      <circle cx={9} cy={9} r={2.25} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function AccordionChevronIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M6 9L12 15L18 9" stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function UndoCircleIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M12 4A8 8 0 1 1 4.48 9.26" stroke="#978D8C" strokeWidth={1.5} {...LINE} />
      <path d="M14.5 1.5L12 4L14.5 6.5" stroke="#978D8C" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function RedoCircleIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M12 4A8 8 0 1 0 19.52 9.26" stroke="#978D8C" strokeWidth={1.5} {...LINE} />
      <path d="M9.5 1.5L12 4L9.5 6.5" stroke="#978D8C" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function MinusMarkIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M6 12H18" stroke="white" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function PlusMarkIcon(props: IconProps) {
  return (
    <svg width={25} height={24} viewBox="0 0 25 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M6.25 12H18.75M12.5 6V18" stroke="white" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function FitCornersIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path
        d="M4 9V6.5A2.5 2.5 0 0 1 6.5 4H9M15 4H17.5A2.5 2.5 0 0 1 20 6.5V9M20 15V17.5A2.5 2.5 0 0 1 17.5 20H15M9 20H6.5A2.5 2.5 0 0 1 4 17.5V15"
        stroke="white"
        strokeWidth={1.5}
        {...LINE}
      />
    </svg>
  );
}

export function GearIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path
        fillRule="evenodd"
        clipRule="evenodd"
        d="M9.81 3.44L9.89 3.03Q10.18 1.66 11.58 1.66L12.42 1.66Q13.82 1.66 14.11 3.03L14.19 3.44Q14.47 4.81 15.69 5.51L15.77 5.56Q16.99 6.26 18.31 5.82L18.71 5.69Q20.04 5.25 20.74 6.46L21.17 7.2Q21.87 8.41 20.82 9.34L20.51 9.62Q19.46 10.55 19.46 11.95L19.46 12.05Q19.46 13.45 20.51 14.38L20.82 14.66Q21.87 15.59 21.17 16.8L20.74 17.54Q20.04 18.75 18.71 18.31L18.31 18.18Q16.99 17.74 15.77 18.44L15.69 18.49Q14.47 19.19 14.19 20.56L14.11 20.97Q13.82 22.34 12.42 22.34L11.58 22.34Q10.18 22.34 9.89 20.97L9.81 20.56Q9.53 19.19 8.31 18.49L8.23 18.44Q7.01 17.74 5.69 18.18L5.29 18.31Q3.96 18.75 3.26 17.54L2.83 16.8Q2.13 15.59 3.18 14.66L3.49 14.38Q4.54 13.45 4.54 12.05L4.54 11.95Q4.54 10.55 3.49 9.62L3.18 9.34Q2.13 8.41 2.83 7.2L3.26 6.46Q3.96 5.25 5.29 5.69L5.69 5.82Q7.01 6.26 8.23 5.56L8.31 5.51Q9.53 4.81 9.81 3.44ZM15.25 12A3.25 3.25 0 1 0 8.75 12A3.25 3.25 0 1 0 15.25 12Z"
        fill="white"
      />
    </svg>
  );
}

export function FourSquaresIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <rect x={4} y={4} width={6.5} height={6.5} rx={1.75} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
      <rect x={13.5} y={4} width={6.5} height={6.5} rx={1.75} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
      <rect x={4} y={13.5} width={6.5} height={6.5} rx={1.75} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
      <rect x={13.5} y={13.5} width={6.5} height={6.5} rx={1.75} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function LeftChevronIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M15 6L9 12L15 18" stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function RightArrowIcon(props: IconProps) {
  return (
    <svg width={22} height={22} viewBox="0 0 22 22" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M4.5 11H17.5M12.5 6L17.5 11L12.5 16" stroke="#7F4CE9" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

// Every node handle shows this icon, so it is one shape: each shape of an SVG costs the
// browser paint work on every frame of a drag across a large canvas.
export function GripDotsIcon(props: IconProps) {
  return (
    <svg width={20} height={20} viewBox="0 0 20 20" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M6.0 5a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0ZM11.0 5a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0ZM6.0 10a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0ZM11.0 10a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0ZM6.0 15a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0ZM11.0 15a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0 -3 0Z" fill="#8E63EC" />
    </svg>
  );
}

export function BoltCircleIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <path
        d="M1.5 9a7.5 7.5 0 1 0 15 0a7.5 7.5 0 1 0 -15 0ZM9.75 4.5L6.25 9.75H9.25L8.25 13.5L11.75 8.25H8.75L9.75 4.5Z"
        stroke="#CDD1D6"
        strokeWidth={1}
        {...LINE}
      />
    </svg>
  );
}

function DotsSquare({ colour, ...props }: IconProps & { colour: string }) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <rect x={3.75} y={3.75} width={16.5} height={16.5} rx={4.5} stroke={colour} strokeWidth={1.5} {...LINE} />
      <path d="M8 12h.01M12 12h.01M16 12h.01" stroke={colour} strokeWidth={2} {...LINE} />
    </svg>
  );
}

export function DotsSquareIcon(props: IconProps) {
  return <DotsSquare colour="#CDD1D6" {...props} />;
}

export function DotsSquareWhiteIcon(props: IconProps) {
  return <DotsSquare colour="white" {...props} />;
}

export function RingSpokesIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <circle cx={12} cy={12} r={8.25} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
      <circle cx={12} cy={12} r={3.5} stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
      <path
        d="M14.47 14.47L17.83 17.83M9.53 9.53L6.17 6.17M14.47 9.53L17.83 6.17M9.53 14.47L6.17 17.83"
        stroke="#CDD1D6"
        strokeWidth={1.5}
        {...LINE}
      />
    </svg>
  );
}

export function BinIcon(props: IconProps) {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" xmlns={SVG_NS} {...props}>
      <path
        d="M4.5 6.5H19.5M9.5 6.5V5A1.5 1.5 0 0 1 11 3.5H13A1.5 1.5 0 0 1 14.5 5V6.5M6 6.5L7 18.6A2 2 0 0 0 9 20.5H15A2 2 0 0 0 17 18.6L18 6.5M10.25 10.5V16.5M13.75 10.5V16.5"
        stroke="#E77782"
        strokeWidth={1.5}
        {...LINE}
      />
    </svg>
  );
}

export function FilterLinesIcon(props: IconProps) {
  return (
    <svg width={18} height={18} viewBox="0 0 18 18" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M3 5H15M5.25 9H12.75M7.5 13H10.5" stroke="#CDD1D6" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function CalendarPageIcon(props: IconProps) {
  return (
    <svg width={20} height={20} viewBox="0 0 20 20" fill="none" xmlns={SVG_NS} {...props}>
      <rect x={3} y={4} width={14} height={13.25} rx={2.5} stroke="white" strokeWidth={1.5} {...LINE} />
      <path d="M7 2.5V5.5M13 2.5V5.5M3 8.25H17" stroke="white" strokeWidth={1.5} {...LINE} />
      <path d="M7 11.25h.01M10 11.25h.01M13 11.25h.01M7 14h.01M10 14h.01M13 14h.01" stroke="white" strokeWidth={2} {...LINE} />
    </svg>
  );
}

export function LinkedCirclesIcon(props: IconProps) {
  return (
    <svg width={20} height={20} viewBox="0 0 20 20" fill="none" xmlns={SVG_NS} {...props}>
      <circle cx={10} cy={4} r={2} stroke="white" strokeWidth={1.5} {...LINE} />
      <circle cx={4.5} cy={14.5} r={2} stroke="white" strokeWidth={1.5} {...LINE} />
      <circle cx={15.5} cy={14.5} r={2} stroke="white" strokeWidth={1.5} {...LINE} />
      <path
        d="M11.98 4.3A6.69 6.69 0 0 1 16.38 12.7M14.13 15.95A6.69 6.69 0 0 1 5.87 15.95M3.62 12.7A6.69 6.69 0 0 1 8.02 4.3"
        stroke="white"
        strokeWidth={1.5}
        {...LINE}
      />
    </svg>
  );
}

export function PaperPlaneIcon(props: IconProps) {
  return (
    <svg width={22} height={22} viewBox="0 0 22 22" fill="none" xmlns={SVG_NS} {...props}>
      <path d="M19 3L3 9.5L9.5 12.5L12.5 19L19 3Z" stroke="#7A7CF3" strokeWidth={1.5} {...LINE} />
      <path d="M9.5 12.5L13.5 8.5" stroke="#7A7CF3" strokeWidth={1.5} {...LINE} />
    </svg>
  );
}

export function LlamaLogoIcon(props: IconProps) {
  const id = useId().replace(/[^A-Za-z0-9_-]/g, "");
  const patternId = `llama-logo-pattern-${id}`;
  const imageId = `llama-logo-image-${id}`;
  return (
    <svg
      width={100}
      height={100}
      viewBox="0 0 100 100"
      fill="none"
      xmlns={SVG_NS}
      xmlnsXlink="http://www.w3.org/1999/xlink"
      {...props}
    >
      <rect width={100} height={100} rx={50} fill={`url(#${patternId})`} />
      <defs>
        <pattern id={patternId} patternContentUnits="objectBoundingBox" width={1} height={1}>
          <use xlinkHref={`#${imageId}`} transform="scale(0.00444444)" />
        </pattern>
        <image id={imageId} width={225} height={225} preserveAspectRatio="none" xlinkHref={LLAMA_LOGO_PNG} />
      </defs>
    </svg>
  );
}

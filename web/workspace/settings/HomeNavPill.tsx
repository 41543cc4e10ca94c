import { useNavigate } from "react-router";
import { Button } from "@/ui/button";
import { BackChevronIcon } from "@/ui/icons";

/** The "Home" pill at the top of the settings page. */
export function HomeNavPill() {
  const navigate = useNavigate();
  return (
    <nav className="w-full mb-8 flex items-center">
      <Button
        variant="ghost"
        onClick={() => navigate("/")}
        className="rounded-full bg-(--nav-pill-bg)! text-lg font-normal! p-3 flex items-center gap-2"
      >
        <BackChevronIcon className="w-6 h-6 light:ink light:text-(--text-title)" />
        <p className="flex items-center text-lg text-(--text-title)">Home</p>
      </Button>
    </nav>
  );
}

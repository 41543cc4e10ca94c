// What the chat benchmarks share: the texts they send and show (a long Markdown answer, cut into
// pieces as a stream brings it, and a conversation of questions and answers with code blocks),
// and the wait for a streamed answer to be saved.

/** About 20,000 words of Markdown: headings, paragraphs, lists and fenced code, always the same. */
export function answerText() {
  const vocabulary = "the stream of pieces reaches a node on the canvas and each frame shows what has come so far while the model keeps writing its answer about rendering markdown text quickly".split(" ");
  let seed = 7;
  const word = () => vocabulary[(seed = (seed * 48271) % 2147483647) % vocabulary.length];
  const words = (n) => Array.from({ length: n }, word).join(" ");
  const parts = [];
  let count = 0;
  for (let section = 1; count < 20000; section++) {
    parts.push(`## Section ${section}: ${words(3)}\n\n`);
    for (let p = 0; p < 3; p++) parts.push(`${words(40)}, with \`inline code\` and **bold ${word()}**. ${words(30)}.\n\n`);
    parts.push(`- ${words(8)}\n- ${words(8)}\n- ${words(8)}\n\n`);
    parts.push("```js\n" + Array.from({ length: 6 }, (_, i) => `const value${i} = compute("${word()}", ${section * i});`).join("\n") + "\n```\n\n");
    count += 3 + 40 * 3 + 8 * 3 + 30 * 3 + 12 + 6 * 4;
  }
  return { text: parts.join(""), words: count };
}

/** The text cut into `count` pieces of (nearly) equal length, cutting words and fences alike. */
export function cut(text, count) {
  const size = text.length / count;
  return Array.from({ length: count }, (_, i) => text.slice(Math.round(i * size), Math.round((i + 1) * size)));
}

/**
 * `count` messages, questions and answers in turn; every answer has a paragraph with inline
 * code, a list and a fenced code block, every fifth one a code line too long for the chat.
 */
export function conversation(count) {
  return Array.from({ length: count }, (_, i) => {
    if (i % 2 === 0) return { role: "user", content: `Question ${i / 2}: how do I read the file in step ${i}?` };
    const long = i % 10 === 1 ? `\nconst joined = [${Array.from({ length: 30 }, (_, k) => `"part${k}"`).join(", ")}].join("/");` : "";
    return {
      role: "assistant",
      content:
        `Answer ${i}: open it with \`readFile\` and **check** what came back before using it.\n\n` +
        `- read the file\n- parse its lines\n- keep the result\n\n` +
        "```js\n" + `const text = await readFile("step-${i}.txt", "utf8");\nconst lines = text.split("\\n");${long}\nreturn lines.filter(Boolean);` + "\n```\n",
    };
  });
}

/**
 * Starts the probe's measure in the app's page, done at the third frame after the canvas
 * (local-storage key `flowKey`) was saved holding `tail`; its figures land in `window.__benchRun`.
 */
export async function measureUntilSaved(app, flowKey, tail) {
  await app.execute(
    `let seen = 0;
     let saved = -1;
     window.__benchRun = undefined;
     __benchProbe.measure(() => {
       const { writes } = __benchProbe.written();
       if (saved < 0 && writes !== seen) {
         seen = writes;
         if (__benchProbe.lastWritten(arguments[0])?.includes(arguments[1])) saved = 0;
       }
       return saved >= 0 && ++saved > 2;
     }).then((result) => (window.__benchRun = result));
     return null`,
    flowKey,
    tail,
  );
}

[00:00.0] prophunt-sim: 1 room of 3 bots, PropHunt, 1 round of 1 min, 1 match, seed 5, embedded server
[00:18.5] Pia made room "Sim 5 room 1" and is in the match scene; the others are on their way
[00:19.6] notice: Waiting For Players
[00:29.1] Otto join the game
[00:29.6] notice: Game Start In
[00:34.3] Suki join the game
[02:22.7] round 1 over: "round win" on the screen of client 1; round wins red 1 : blue 0
[02:31.7] leaderboard (name | score | kills | prop time or deaths):
[02:31.7]   red   Pia | 0 | 0 |  00:00
[02:31.7]   blue  Otto | 0 | 0 |  00:00
[02:31.7]   blue  Suki | 0 | 0 |  00:00
[02:31.7] game over: red wins the match
[02:31.7] all 3 bots have seen 1 game result
[02:31.7] done: 1 game result, 1 round result seen by Pia; 0 kills in its records, 0 shots fired
[02:31.7] adverts: 0 interstitials asked for, 3 shown, 3 rewards paid
[02:31.7] consistency: 7 points compared (0 against the master's broadcast), 359 room checks, 0 divergences, 0 unchecked
